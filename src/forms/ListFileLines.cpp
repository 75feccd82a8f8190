/*
 * Splits a list file's bytes into lines and serves the non-blank ones as a one-column table. Kept
 * lines are packed without their ends into one buffer, with a span for each. Loading goes
 * beginLines, addLine for each line, endLines; setContent makes the same calls. The model is in
 * reset from the first to the last, so every begin needs its end.
 */
#include "forms/ListFileLines.h"

#include <algorithm>

using namespace Qt::StringLiterals;

ListFileLines::ListFileLines(QObject* parent) : QAbstractTableModel(parent) {}

ListFileLines::~ListFileLines() = default;

void ListFileLines::beginLines()
{
    beginResetModel();
    m_lines.clear();
    m_bytes.clear();
    m_anyLine = false;
}

void ListFileLines::addLine(QByteArrayView line)
{
    // Set before the blank test, so content of blank lines alone has lines but no rows.
    m_anyLine = true;
    // A line is blank when every byte is 32 or less: the bytes of a character beyond ASCII are all
    // 128 or more, and a byte that does not decode reads as a replacement character, no blank.
    const bool blank = std::all_of(line.begin(), line.end(),
                                   [](char c) { return static_cast<unsigned char>(c) <= 32; });
    if (blank)
        return;
    // The span is taken before the append, while the buffer's size is still the new line's start:
    // after "ab", "cde" gets start 2, length 3.
    m_lines.push_back({m_bytes.size(), line.size()});
    m_bytes.append(line.data(), line.size());
}

void ListFileLines::endLines()
{
    m_lines.shrink_to_fit();
    m_bytes.squeeze();
    endResetModel();
}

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
        // Skips the LF of a CR LF pair, which would otherwise count as a further, empty line:
        // "a\r\n\nb" gives "a", an empty line and "b".
        if (c == '\r' && at + 1 < size && data[at + 1] == '\n')
            ++at;
        start = at + 1;
    }
    // Adds a last line that has no end; nothing is left after a final line end or in empty
    // content.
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
    if (!index.isValid() || index.column() != 0 || role != Qt::DisplayRole)
        return QVariant();
    return line(index.row());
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
