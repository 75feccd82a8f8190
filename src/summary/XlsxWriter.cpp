// The XLSX form of the summary table, built as the loadable module quorvel_summary_xlsx.so
// (summary/XlsxModule.h) so that only a table written as XLSX maps libxlsxwriter.
#include "summary/XlsxModule.h"

#include "text_rules/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace Summary {
namespace {


constexpr double MinColumnWidth = 8;
constexpr double TextColumnWidth = 30;   // at most: a longer text wraps
constexpr double FrozenColumnWidth = 24; // the project and its unit, which stay on the screen
constexpr double MemoColumnWidth = 50;
constexpr double PathColumnWidth = 60;
constexpr int MaxRowLines = 12;          // a longer memo is read in the cell, not in the row
constexpr double LineHeight = 16;        // points, for the fonts of Chinese texts
constexpr lxw_col_t FrozenColumns = 2;

// The text a cell holds, and whether it had to be cut at the format's limit: a cut text ends in a
// mark that says so and how long the stored text is.
struct CellContent
{
    QByteArray utf8;
    bool cut = false;
};

CellContent CellText(const QString& text, bool dropTrailingBreaks = false)
{
    // A line break inside a cell is LF in a spreadsheet; a CR would read back as a character of
    // its own.
    QString shown = text;
    if (shown.contains(u'\r')) {
        shown.replace(u"\r\n"_s, u"\n"_s);
        shown.replace(u'\r', u'\n');
    }
    // A memo ending in line breaks would show its empty last lines in a cell of one line.
    if (dropTrailingBreaks) {
        while (shown.endsWith(u'\n'))
            shown.chop(1);
    }
    CellContent content;
    if (shown.size() > MaxCellCharacters) {
        const QString mark = CutMark(text.size());
        qsizetype cut = MaxCellCharacters - mark.size();
        if (shown.at(cut - 1).isHighSurrogate())
            --cut;
        shown.truncate(cut);
        shown += mark;
        content.cut = true;
    }
    content.utf8 = shown.toUtf8();
    return content;
}

// The width a text takes in a column, in the widths of a digit: the longest line, a wide (CJK)
// character counting two.
double DisplayWidth(const QString& text)
{
    double widest = 0, line = 0;
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r') {
            widest = std::max(widest, line);
            line = 0;
        } else if (!c.isLowSurrogate()) {
            // A surrogate pair counts two through its high half and nothing for its low one.
            // "申报\nabc" has lines of 4 and 3, so the result is 4.
            line += c.unicode() >= 0x1100 ? 2 : 1;
        }
    }
    return std::max(widest, line);
}

// The lines a text takes wrapped in a column of `width`.
int WrappedLines(const QString& text, double width)
{
    const double room = std::max(1.0, width - 1);
    int lines = 0;
    for (const QStringView paragraph : QStringView(text).split(u'\n')) {
        const double w = DisplayWidth(paragraph.toString());
        lines += std::max(1, int(std::ceil(w / room)));
        if (lines >= MaxRowLines)
            return MaxRowLines;
    }
    return std::max(lines, 1);
}

// The widest a column becomes (text columns grow with their texts up to it), and where it starts.
double WidestOf(ColumnStyle style, std::size_t column)
{
    switch (style) {
    case ColumnStyle::Memo:
        return MemoColumnWidth;
    case ColumnStyle::Path:
        return PathColumnWidth;
    case ColumnStyle::Text:
        return column < FrozenColumns ? FrozenColumnWidth : TextColumnWidth;
    case ColumnStyle::Money:
    case ColumnStyle::Tonnage:
        return 14;
    case ColumnStyle::Percent:
        return 10;
    case ColumnStyle::Year:
        return 8;
    case ColumnStyle::Date:
        return 12;
    }
    return TextColumnWidth;
}

// Numbers, dates and memos have a width of their own; a text column starts at half its widest.
double NarrowestOf(ColumnStyle style, std::size_t column)
{
    const double widest = WidestOf(style, column);
    const bool grows = style == ColumnStyle::Text || style == ColumnStyle::Path;
    return grows ? std::max(MinColumnWidth, widest * 0.5) : widest;
}

class XlsxWriter final : public TableWriter
{
public:
    XlsxWriter(const QString& output, const QString& file) : m_output(output)
    {
        const QByteArray name = QFile::encodeName(file);
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE; // each row goes to disk when the next begins
        options.use_zip64 = LXW_TRUE;       // a sheet of many declarations may pass 4 GB
        m_book = workbook_new_opt(name.constData(), &options);
        if (!m_book)
            throw Failure(CannotWriteMessage(output, u"无法创建工作簿"_s));
        m_sheet = workbook_add_worksheet(m_book, "申报书汇总");
        m_unreadSheet = workbook_add_worksheet(m_book, QString::fromUtf16(UnreadSheetName).toUtf8().constData());
        m_namesSheet = workbook_add_worksheet(m_book, QString::fromUtf16(NamesSheetName).toUtf8().constData());
        m_header = workbook_add_format(m_book);
        m_text = workbook_add_format(m_book);
        m_dateFormat = workbook_add_format(m_book);
        if (!m_sheet || !m_unreadSheet || !m_namesSheet || !m_header || !m_text || !m_dateFormat)
            throw Failure(CannotWriteMessage(output, u"无法创建工作簿"_s));
        format_set_bold(m_header);
        format_set_text_wrap(m_header);
        format_set_align(m_header, LXW_ALIGN_CENTER);
        format_set_align(m_header, LXW_ALIGN_VERTICAL_TOP);
        format_set_bg_color(m_header, 0xDDEBF7);
        format_set_border(m_header, LXW_BORDER_THIN);
        // Every cell at the top of its row, texts wrapped in their column's width: a row is as
        // high as its longest memo, and every value of it is read from its first line.
        format_set_text_wrap(m_text);
        format_set_align(m_text, LXW_ALIGN_VERTICAL_TOP);
        format_set_num_format(m_dateFormat, "yyyy-mm-dd");
        format_set_align(m_dateFormat, LXW_ALIGN_VERTICAL_TOP);

        const QStringList header = UnreadHeader();
        for (qsizetype c = 0; c < header.size(); ++c)
            String(m_unreadSheet, 0, c, header.at(c), m_header);
        worksheet_freeze_panes(m_unreadSheet, 1, 0);
        m_unreadWidths = {80, 60, 10};
    }

    ~XlsxWriter() override
    {
        // Commit sets m_book to null before it closes the workbook, so this frees only a workbook
        // that was never closed.
        if (m_book)
            lxw_workbook_free(m_book); // uncommitted: nothing is written, the temporary goes
    }

    void Header(const std::vector<Column>& columns) override
    {
        m_styles.clear();
        m_widths.clear();
        m_widest.clear();
        int headerLines = 1;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const ColumnStyle style = columns[c].style;
            m_styles.push_back(style);
            m_widest.push_back(WidestOf(style, c));
            m_widths.push_back(NarrowestOf(style, c));
            headerLines = std::max(headerLines, WrappedLines(columns[c].description, m_widths.back()));
        }
        // One header row, in the form's wording: the filter's buttons sit on it and it is printed
        // on every page. The record names are on a sheet of their own.
        Check(worksheet_set_row(m_sheet, 0, LineHeight * headerLines + 4, nullptr));
        for (std::size_t c = 0; c < columns.size(); ++c)
            String(m_sheet, 0, qsizetype(c), columns[c].description, m_header);
        m_row = 1;

        String(m_namesSheet, 0, 0, u"列"_s, m_header);
        String(m_namesSheet, 0, 1, u"表头"_s, m_header);
        String(m_namesSheet, 0, 2, u"记录名"_s, m_header);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const auto row = lxw_row_t(c + 1);
            char letters[16];
            lxw_col_to_name(letters, lxw_col_t(c), 0);
            Check(worksheet_write_string(m_namesSheet, row, 0, letters, nullptr));
            String(m_namesSheet, row, 1, columns[c].description, nullptr);
            String(m_namesSheet, row, 2, columns[c].name, nullptr);
        }
        m_columnCount = columns.size();
    }

    PreparedRow Prepare(const std::vector<Cell>& cells) const override
    {
        PreparedRow row;
        row.cells.reserve(cells.size());
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const Cell& cell = cells[c];
            const ColumnStyle style = c < m_styles.size() ? m_styles[c] : ColumnStyle::Text;
            const double widest = c < m_widest.size() ? m_widest[c] : TextColumnWidth;
            PreparedRow::XlsxCell& out = row.cells.emplace_back();
            out.type = cell.type;
            switch (cell.type) {
            case Cell::Type::Number:
                out.number = cell.number;
                out.format = cell.format;
                out.width = double(cell.text.size()) + 3;
                break;
            case Cell::Type::Date:
                out.date = cell.date;
                out.width = 12;
                break;
            case Cell::Type::Text: {
                const bool memo = style == ColumnStyle::Memo;
                CellContent content = CellText(cell.text, memo);
                if (content.cut)
                    row.cutColumns.push_back(int(c));
                out.text = std::move(content.utf8);
                const QString shown = QString::fromUtf8(out.text);
                out.width = DisplayWidth(shown) + 2;
                out.lines = shown.isEmpty() ? 1 : WrappedLines(shown, widest);
                break;
            }
            }
        }
        return row;
    }

    void Row(const PreparedRow& row) override
    {
        int lines = 1;
        for (const PreparedRow::XlsxCell& cell : row.cells)
            lines = std::max(lines, cell.lines);
        // In constant-memory mode a row's height is set before its first cell.
        if (lines > 1)
            Check(worksheet_set_row(m_sheet, m_row, LineHeight * lines, nullptr));
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const PreparedRow::XlsxCell& cell = row.cells[c];
            const auto column = lxw_col_t(c);
            switch (cell.type) {
            case Cell::Type::Number:
                Check(worksheet_write_number(m_sheet, m_row, column, cell.number, NumberFormat(cell.format)));
                break;
            case Cell::Type::Date: {
                lxw_datetime date = {cell.date.year(), cell.date.month(), cell.date.day(), 0, 0, 0};
                Check(worksheet_write_datetime(m_sheet, m_row, column, &date, m_dateFormat));
                break;
            }
            case Cell::Type::Text:
                if (cell.text.isEmpty())
                    continue;
                Check(worksheet_write_string(m_sheet, m_row, column, cell.text.constData(), m_text));
                break;
            }
            Widen(c, cell.width);
        }
        ++m_row;
    }

    void Unread(const QString& path, const QString& reason, const QString& outcome) override
    {
        String(m_unreadSheet, m_unreadRow, 0, path, m_text);
        String(m_unreadSheet, m_unreadRow, 1, reason, m_text);
        String(m_unreadSheet, m_unreadRow, 2, outcome, m_text);
        ++m_unreadRow;
    }

    void Commit() override
    {
        for (std::size_t c = 0; c < m_columnCount; ++c)
            worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), m_widths[c], nullptr);
        for (int c = 0; c < 3; ++c)
            worksheet_set_column(m_unreadSheet, lxw_col_t(c), lxw_col_t(c), m_unreadWidths[std::size_t(c)], nullptr);
        worksheet_set_column(m_namesSheet, 0, 0, 6, nullptr);
        worksheet_set_column(m_namesSheet, 1, 2, 32, nullptr);
        if (m_columnCount > 0) {
            // The filter on the header row; the project and its unit stay in view beside it.
            worksheet_autofilter(m_sheet, 0, 0, std::max<lxw_row_t>(m_row - 1, 1), lxw_col_t(m_columnCount - 1));
            worksheet_freeze_panes(m_sheet, 1, std::min<lxw_col_t>(FrozenColumns, lxw_col_t(m_columnCount)));
            // On paper: landscape A4, every column on the width of the page, the header row and the
            // frozen columns on every page, the page number at the foot.
            Check(worksheet_repeat_rows(m_sheet, 0, 0));
        }
        for (lxw_worksheet* sheet : {m_sheet, m_unreadSheet, m_namesSheet}) {
            worksheet_set_landscape(sheet);
            worksheet_set_paper(sheet, 9); // A4
            worksheet_fit_to_pages(sheet, 1, 0);
            worksheet_gridlines(sheet, LXW_SHOW_ALL_GRIDLINES);
            Check(worksheet_set_footer(sheet, "&C第 &P 页，共 &N 页"));
        }
        if (m_unreadRow > 1)
            worksheet_autofilter(m_unreadSheet, 0, 0, m_unreadRow - 1, 2);

        lxw_workbook* book = std::exchange(m_book, nullptr);
        const lxw_error closed = workbook_close(book); // frees the workbook in every case
        if (closed != LXW_NO_ERROR)
            throw Failure(CannotWriteMessage(m_output, QString::fromUtf8(lxw_strerror(closed))));

        // The caller's durable file syncs it and puts it in place of the output.
    }

private:
    // Turns a library error into a Failure that names the output the user chose, not the temporary
    // file.
    void Check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            throw Failure(CannotWriteMessage(m_output, QString::fromUtf8(lxw_strerror(error))));
    }

    void String(lxw_worksheet* sheet, lxw_row_t row, qsizetype column, const QString& text, lxw_format* format)
    {
        Check(worksheet_write_string(sheet, row, lxw_col_t(column), CellText(text).utf8.constData(), format));
    }

    void Widen(std::size_t column, double width)
    {
        if (column >= m_widths.size())
            return;
        double& current = m_widths[column];
        current = std::clamp(width, current, std::max(current, m_widest[column]));
    }

    // A number format, top-aligned as every cell is.
    lxw_format* NumberFormat(const QString& pattern)
    {
        if (lxw_format* known = m_numberFormats.value(pattern))
            return known;
        lxw_format* format = workbook_add_format(m_book);
        format_set_num_format(format, pattern.toUtf8().constData());
        format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
        m_numberFormats.insert(pattern, format);
        return format;
    }

    QString m_output;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_worksheet* m_unreadSheet = nullptr;
    lxw_worksheet* m_namesSheet = nullptr;
    lxw_format* m_header = nullptr;
    lxw_format* m_text = nullptr;
    lxw_format* m_dateFormat = nullptr;
    QHash<QString, lxw_format*> m_numberFormats;
    std::size_t m_columnCount = 0;
    lxw_row_t m_row = 0;
    lxw_row_t m_unreadRow = 1;
    std::vector<ColumnStyle> m_styles;
    std::vector<double> m_widths;
    std::vector<double> m_widest;
    std::vector<double> m_unreadWidths;
};

TableWriter* MakeXlsxWriter(const QString& output, const QString& file)
{
    return new XlsxWriter(output, file);
}

} // namespace
} // namespace Summary

extern "C" const Summary::XlsxModule* quorvel_summary_xlsx()
{
    // Static, so the returned pointer outlives the call. The version is fixed when the module is
    // built, so an older module reports its old number.
    static constexpr Summary::XlsxModule table{Summary::XlsxModule::Version, &Summary::MakeXlsxWriter};
    return &table;
}
