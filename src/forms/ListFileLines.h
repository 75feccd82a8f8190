#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <vector>

// The lines of a list file as the chooser shows them: one row for every non-blank line, in file
// order, its caption the line exactly as read. The model keeps the file's bytes and where each
// listed line stands in them, and decodes a line only when it is asked for, so that a list of a
// million paths takes little more memory than the file itself (an item object per line takes
// several times that).
class ListFileLines : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ListFileLines(QObject* parent = nullptr);
    ~ListFileLines() override;

    // Lists the lines of `bytes`, a list file in the system's 8-bit encoding (UTF-8 here; bytes
    // that do not decode read as replacement characters). A line ends at CR LF, a lone LF or a
    // lone CR; the last line needs no end. Blank lines (nothing but characters of code 32 or less)
    // are not listed.
    void setContent(QByteArrayView bytes);
    // The same, a line at a time, as a list file is read piece by piece: begin, every line's bytes
    // without its end, then end.
    void beginLines();
    void addLine(QByteArrayView line);
    void endLines();
    // Whether the content has any line at all, blank ones included: an empty file has none, a
    // lone line end is one blank line.
    bool hasLines() const { return m_anyLine; }

    // The caption of `row`; a null string when there is no such row.
    QString line(int row) const;
    // The bytes of `row` as the list file holds them.
    QByteArray lineBytes(int row) const;

    // Whether the file that `row` names is gone. Asked of the file system the first time a row is
    // shown or asked about, and remembered: the view asks only for the rows it shows, so a list of
    // a million lines costs no more than before. A missing row is greyed, marked "（文件不存在）".
    bool isMissing(int row) const;
    // How many rows have been looked up on the file system since the lines were set.
    int existenceLookups() const { return int(m_missing.size()); }
    // Takes out every row whose bytes equal `trimmed` once trimmed (as the list file does); returns
    // how many.
    int removeLinesLike(QByteArrayView trimmed);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Span
    {
        qsizetype start;
        qsizetype length;
    };
    // The listed lines' bytes one after the other, and where each stands.
    QByteArray m_bytes;
    std::vector<Span> m_lines;
    bool m_anyLine = false;
    mutable QHash<int, bool> m_missing; // by row, for the rows looked up
};
