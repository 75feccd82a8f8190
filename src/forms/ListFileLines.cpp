/*
 * Presents the non-blank lines of a byte buffer as a read-only, one-column table of file paths,
 * marking those whose file does not exist. The kept lines lie end to end in one byte array, and
 * each row is a start and length into it, decoded from UTF-8 only when asked for. Filling runs
 * inside a model reset: beginLines, then addLine per line, then endLines, which setContent does
 * for a whole buffer. File checks are made on demand and remembered by row number, so whatever
 * renumbers the rows must also drop them.
 */
#include "forms/ListFileLines.h"

#include "storage/SavedFileList.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

ListFileLines::ListFileLines(QObject* parent) : QAbstractTableModel(parent) {}

ListFileLines::~ListFileLines() = default;

void ListFileLines::beginLines()
{
    // The reset stays open until endLines, which is why addLine can append rows without announcing
    // each one; a beginLines without its endLines would leave attached views waiting.
    beginResetModel();
    m_lines.clear();
    m_bytes.clear();
    m_anyLine = false;
    m_missing.clear();
}

void ListFileLines::addLine(QByteArrayView line)
{
    // Set before the blank test, so content made up of blank lines alone still counts as having
    // had a line.
    m_anyLine = true;
    // A line is blank when every byte is 32 or less: the bytes of a character beyond ASCII are all
    // 128 or more, and a byte that does not decode reads as a replacement character, no blank.
    const bool blank = std::all_of(line.begin(), line.end(),
                                   [](char c) { return static_cast<unsigned char>(c) <= 32; });
    if (blank)
        return;
    // The start is taken before the bytes are appended, so it is the offset of the line's first
    // byte. An offset stays valid when the array reallocates, where a pointer would not.
    m_lines.push_back({m_bytes.size(), line.size()});
    m_bytes.append(line.data(), line.size());
}

void ListFileLines::endLines()
{
    m_lines.shrink_to_fit();
    m_bytes.squeeze();
    endResetModel();
}

// Ends a line at CR, LF or CRLF. For "a\r\n\nb" the CR ends "a" and its LF is skipped, the next LF
// gives an empty line that addLine drops, and "b" is added after the loop, leaving two rows.
void ListFileLines::setContent(QByteArrayView bytes)
{
    beginLines();
    const char* const data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    for (qsizetype at = 0; at < size; ++at) {
        const char c = data[at];
        if (c != '\r' && c != '\n')
            continue;
        addLine(bytes.sliced(start, at - start));
        if (c == '\r' && at + 1 < size && data[at + 1] == '\n')
            ++at;
        start = at + 1;
    }
    // Content that ends with a line break has start equal to size here, so no extra empty line is
    // added.
    if (start < size)
        addLine(bytes.sliced(start));
    endLines();
}

QString ListFileLines::line(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_lines.size())
        return QString();
    const Span& span = m_lines[static_cast<std::size_t>(row)];
    return QString::fromUtf8(m_bytes.constData() + span.start, span.length);
}

// The undecoded bytes, for callers that need the line exactly: line() turns invalid UTF-8 into
// replacement characters, which cannot be turned back.
QByteArray ListFileLines::lineBytes(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_lines.size())
        return QByteArray();
    const Span& span = m_lines[static_cast<std::size_t>(row)];
    return QByteArray(m_bytes.constData() + span.start, span.length);
}

// The disk is asked once per row; the answer then holds until the next beginLines or removal, even
// if the file appears or vanishes meanwhile.
bool ListFileLines::isMissing(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_lines.size())
        return false;
    const auto known = m_missing.constFind(row);
    if (known != m_missing.cend())
        return *known;
    // The path exactly as the load would open it.
    const bool missing = !QFileInfo::exists(line(row));
    m_missing.insert(row, missing);
    return missing;
}

// Each line is trimmed before comparing but the argument is not, so it must come already trimmed.
// Every duplicate goes, and the number removed is returned.
int ListFileLines::removeLinesLike(QByteArrayView trimmed)
{
    std::vector<Span> kept;
    kept.reserve(m_lines.size());
    for (const Span& span : m_lines) {
        if (Storage::TrimmedLine(QByteArrayView(m_bytes.constData() + span.start, span.length)) != trimmed)
            kept.push_back(span);
    }
    const int removed = int(m_lines.size() - kept.size());
    // Without a match there is no reset, so views keep their selection and scroll position.
    if (removed == 0)
        return 0;
    beginResetModel();
    // Only the spans are replaced; the removed lines' bytes stay in the array, which keeps the
    // remaining offsets right.
    m_lines = std::move(kept);
    m_missing.clear();
    endResetModel();
    return removed;
}

int ListFileLines::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

int ListFileLines::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant ListFileLines::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        // Long paths are elided in the middle by the view, so that the folder's time part and the
        // file name at the end stay in sight.
        return isMissing(index.row()) ? QString(line(index.row()) + u"（文件不存在）"_s) : line(index.row());
    case Qt::ToolTipRole: {
        const QString path = line(index.row());
        if (isMissing(index.row()))
            return QString(path + u"\n文件不存在，按 Delete 键可将它从列表中删除"_s);
        const QDateTime modified = QFileInfo(path).lastModified();
        // The time is read afresh on each call, unlike the remembered check, so a file deleted
        // since then gives an invalid time and the tip shows the path alone.
        return modified.isValid() ? QString(path + u"\n修改时间："_s + modified.toString(u"yyyy-MM-dd HH:mm"_s)) : path;
    }
    case Qt::ForegroundRole:
        if (isMissing(index.row()))
            return QBrush(QColor(Qt::gray));
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant ListFileLines::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return u"文件名称"_s;
    return QVariant();
}

Qt::ItemFlags ListFileLines::flags(const QModelIndex& index) const
{
    // Selectable, never edited in place.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}
