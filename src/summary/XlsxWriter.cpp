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
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Summary {
namespace {


// Excel holds at most 32,767 characters in a cell.
constexpr qsizetype MaxCellCharacters = 32767;
constexpr double MaxColumnWidth = 50;
constexpr double MinColumnWidth = 6;

QByteArray CellText(const QString& text)
{
    // A line break inside a cell is LF in a spreadsheet; a CR would read back as a character of
    // its own.
    QString shown = text;
    if (shown.contains(u'\r')) {
        shown.replace(u"\r\n"_s, u"\n"_s);
        shown.replace(u'\r', u'\n');
    }
    if (shown.size() > MaxCellCharacters) {
        qsizetype cut = MaxCellCharacters;
        if (shown.at(cut - 1).isHighSurrogate())
            --cut;
        shown.truncate(cut);
    }
    return shown.toUtf8();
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
            line += c.unicode() >= 0x1100 ? 2 : 1;
        }
    }
    return std::max(widest, line);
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
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        m_dateFormat = workbook_add_format(m_book);
        format_set_num_format(m_dateFormat, "yyyy-mm-dd");
        if (!m_sheet || !m_unreadSheet || !m_bold || !m_dateFormat)
            throw Failure(CannotWriteMessage(output, u"无法创建工作簿"_s));
        worksheet_freeze_panes(m_sheet, 2, 0);
        worksheet_freeze_panes(m_unreadSheet, 1, 0);

        const QStringList header = UnreadHeader();
        for (qsizetype c = 0; c < header.size(); ++c)
            String(m_unreadSheet, 0, c, header.at(c), m_bold);
        m_unreadWidths = {80, 60, 10};
    }

    ~XlsxWriter() override
    {
        if (m_book)
            lxw_workbook_free(m_book); // uncommitted: nothing is written, the temporary goes
    }

    void Header(const QStringList& descriptions, const QStringList& names) override
    {
        m_columns = qsizetype(names.size());
        m_widths.assign(std::size_t(m_columns), MinColumnWidth);
        // Row by row: in constant-memory mode a row is on the disk once the next one begins.
        for (qsizetype c = 0; c < m_columns; ++c) {
            String(m_sheet, 0, c, descriptions.value(c), m_bold);
            Widen(c, DisplayWidth(descriptions.value(c)) + 2);
        }
        for (qsizetype c = 0; c < m_columns; ++c) {
            String(m_sheet, 1, c, names.value(c), m_bold);
            Widen(c, DisplayWidth(names.value(c)) + 2);
        }
        m_row = 2;
    }

    PreparedRow Prepare(const std::vector<Cell>& cells) const override
    {
        PreparedRow row;
        row.cells.reserve(cells.size());
        for (const Cell& cell : cells) {
            PreparedRow::XlsxCell& out = row.cells.emplace_back();
            out.type = cell.type;
            switch (cell.type) {
            case Cell::Type::Number:
                out.number = cell.number;
                out.format = cell.format;
                out.width = double(cell.text.size()) + 1;
                break;
            case Cell::Type::Date:
                out.date = cell.date;
                out.width = 11;
                break;
            case Cell::Type::Text:
                out.text = CellText(cell.text);
                out.width = DisplayWidth(cell.text) + 1;
                break;
            }
        }
        return row;
    }

    void Row(const PreparedRow& row) override
    {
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
                Check(worksheet_write_string(m_sheet, m_row, column, cell.text.constData(), nullptr));
                break;
            }
            Widen(qsizetype(c), cell.width);
        }
        ++m_row;
    }

    void Unread(const QString& path, const QString& reason, const QString& outcome) override
    {
        String(m_unreadSheet, m_unreadRow, 0, path, nullptr);
        String(m_unreadSheet, m_unreadRow, 1, reason, nullptr);
        String(m_unreadSheet, m_unreadRow, 2, outcome, nullptr);
        ++m_unreadRow;
    }

    void Commit() override
    {
        for (qsizetype c = 0; c < m_columns; ++c)
            worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), m_widths[std::size_t(c)], nullptr);
        for (int c = 0; c < 3; ++c)
            worksheet_set_column(m_unreadSheet, lxw_col_t(c), lxw_col_t(c), m_unreadWidths[std::size_t(c)], nullptr);
        if (m_columns > 0)
            worksheet_autofilter(m_sheet, 1, 0, std::max<lxw_row_t>(m_row - 1, 1), lxw_col_t(m_columns - 1));
        if (m_unreadRow > 1)
            worksheet_autofilter(m_unreadSheet, 0, 0, m_unreadRow - 1, 2);

        lxw_workbook* book = std::exchange(m_book, nullptr);
        const lxw_error closed = workbook_close(book); // frees the workbook in every case
        if (closed != LXW_NO_ERROR)
            throw Failure(CannotWriteMessage(m_output, QString::fromUtf8(lxw_strerror(closed))));

        // The caller's durable file syncs it and puts it in place of the output.
    }

private:
    void Check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            throw Failure(CannotWriteMessage(m_output, QString::fromUtf8(lxw_strerror(error))));
    }

    void String(lxw_worksheet* sheet, lxw_row_t row, qsizetype column, const QString& text, lxw_format* format)
    {
        Check(worksheet_write_string(sheet, row, lxw_col_t(column), CellText(text).constData(), format));
    }

    void Widen(qsizetype column, double width)
    {
        double& current = m_widths[std::size_t(column)];
        current = std::clamp(width, current, std::max(current, MaxColumnWidth));
    }

    lxw_format* NumberFormat(const QString& pattern)
    {
        if (lxw_format* known = m_numberFormats.value(pattern))
            return known;
        lxw_format* format = workbook_add_format(m_book);
        format_set_num_format(format, pattern.toUtf8().constData());
        m_numberFormats.insert(pattern, format);
        return format;
    }

    QString m_output;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_worksheet* m_unreadSheet = nullptr;
    lxw_format* m_bold = nullptr;
    lxw_format* m_dateFormat = nullptr;
    QHash<QString, lxw_format*> m_numberFormats;
    qsizetype m_columns = 0;
    lxw_row_t m_row = 0;
    lxw_row_t m_unreadRow = 1;
    std::vector<double> m_widths;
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
    static constexpr Summary::XlsxModule table{Summary::XlsxModule::Version, &Summary::MakeXlsxWriter};
    return &table;
}
