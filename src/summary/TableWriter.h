#pragma once

#include "summary/SummaryRow.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The two forms of the summary table. A writer receives the header, then the rows in order, then
// the files that did not go into the table, and puts everything in place at Commit() only: until
// then the output is a temporary file beside it, removed when the writer is destroyed uncommitted.
// Failures throw Failure with the message meant for the user. The CSV writer is in this unit; the
// XLSX writer is its loadable module quorvel_summary_xlsx (summary/XlsxModule.h), the only code
// that links libxlsxwriter.
namespace Summary {

// A row in the form in which its writer puts it into the file. Made by Prepare on the threads that
// read the declarations, so that the one thread that writes has little left to do.
struct PreparedRow
{
    QByteArray line; // CSV: the whole line, UTF-8, with its line end
    struct XlsxCell
    {
        Cell::Type type = Cell::Type::Text;
        QByteArray text; // UTF-8 as the cell holds it
        double number = 0;
        QString format;
        QDate date;
        double width = 0; // the column width the cell needs (a memo's column has a fixed one)
        int lines = 1;    // the lines the cell takes in its column's width
    };
    std::vector<XlsxCell> cells; // XLSX
    // XLSX: the columns whose text was cut at the cell limit of the format (each marked in its cell).
    std::vector<int> cutColumns;
};

class TableWriter
{
public:
    virtual ~TableWriter() = default;
    // The columns: their headers (the form's caption with its unit, the record name) and styles.
    virtual void Header(const std::vector<Column>& columns) = 0;
    // Safe to call from several threads at once, while the writer writes.
    virtual PreparedRow Prepare(const std::vector<Cell>& cells) const = 0;
    virtual void Row(const PreparedRow& row) = 0;
    // A file that is not in the table: its path, why, and what became of it ("未能读取", "已跳过").
    virtual void Unread(const QString& path, const QString& reason, const QString& outcome) = 0;
    virtual void Commit() = 0;
};

// Whether `output` names a table that MakeWriter writes: .xlsx or .csv, in any letter case.
bool IsTableFileName(const QString& output);
// By the output's suffix: .xlsx or .csv (any letter case); any other throws Failure.
std::unique_ptr<TableWriter> MakeWriter(const QString& output);

// One CSV field as RFC 4180 quotes it: in double quotes, with its quotes doubled, when it holds a
// comma, a quote, a CR or an LF; otherwise as it is.
QString CsvField(const QString& text);

// A text cell of a CSV file as a spreadsheet opening the file keeps it as text: a text that it would
// evaluate as a formula (beginning with "=", "+", "-", "@", a tab or a CR) or read as a number or a
// date (a telephone number, a code with leading zeros, "2011/04/05") gets a leading apostrophe.
// Number and date cells are not passed through it.
QString CsvTextGuard(const QString& text);

// The mark that ends an XLSX cell cut at the format's limit of 32,767 characters.
inline QString CutMark(qsizetype originalLength)
{
    return QStringLiteral("……（超过 32767 字，已截断；原文共 %1 字）").arg(originalLength);
}
inline constexpr qsizetype MaxCellCharacters = 32767;

// The header of the list of files that did not go into the table.
inline QStringList UnreadHeader()
{
    return {QStringLiteral("文件路径"), QStringLiteral("原因"), QStringLiteral("处理")};
}

// The message of a table that cannot be written: "无法写入 <path>：<reason>".
inline QString CannotWriteMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), reason);
}

// The name of the sheet, and of the CSV file beside the table, that lists those files.
inline constexpr char16_t UnreadSheetName[] = u"未能读取";
// The XLSX sheet that names the record of each column.
inline constexpr char16_t NamesSheetName[] = u"记录名";

} // namespace Summary
