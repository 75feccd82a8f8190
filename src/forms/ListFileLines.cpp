#include "forms/ListFileLines.h"

using namespace Qt::StringLiterals;

ListFileLines::ListFileLines(QObject* parent) : QAbstractTableModel(parent) {}

ListFileLines::~ListFileLines() = default;

void ListFileLines::setContent(QByteArray bytes)
{
    beginResetModel();
    m_lines.clear();
    m_bytes = std::move(bytes);
    const char* const data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    // A line is blank when every byte is 32 or less: the bytes of a character beyond ASCII are all
    // 128 or more, and a byte that does not decode reads as a replacement character, no blank.
    qsizetype start = 0;
    bool blank = true;
    const auto close = [&](qsizetype end) {
        if (!blank)
            m_lines.push_back({start, end - start});
    };
    for (qsizetype at = 0; at < size; ++at) {
        const char c = data[at];
        if (c != '\r' && c != '\n') {
            if (static_cast<unsigned char>(c) > 32)
                blank = false;
            continue;
        }
        close(at);
        if (c == '\r' && at + 1 < size && data[at + 1] == '\n')
            ++at;
        start = at + 1;
        blank = true;
    }
    if (start < size)
        close(size);
    m_lines.shrink_to_fit();
    endResetModel();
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
