#include "summary/TableWriter.h"

#include "summary/SummaryTable.h"
#include "summary/XlsxModule.h"

#include "storage/DurableFile.h"
#include "storage/FileSystem.h"
#include "storage/LoadableModule.h"
#include "tasks/Tasks.h"

#include "text_rules/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace Summary {
namespace {

// ---------------------------------------------------------------------------------------------
// CSV

// CsvField(text) appended to `line`, without a text of its own made for it: a row is made on a
// reader for every declaration.
void AppendCsvField(QString& line, QStringView text)
{
    const bool quote = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == u',' || c == u'"' || c == u'\r' || c == u'\n';
    });
    if (!quote) {
        line += text;
        return;
    }
    line += u'"';
    for (qsizetype from = 0;;) {
        const qsizetype mark = text.indexOf(u'"', from);
        line += text.sliced(from, (mark < 0 ? text.size() : mark + 1) - from);
        if (mark < 0)
            break;
        line += u'"'; // a quote in the text is written twice
        from = mark + 1;
    }
    line += u'"';
}

// A CSV file written beside its target and renamed over it, synced, on commit (never through a
// link standing at its name), through buffers of its own: each piece goes to the durable file in
// one checked write, in a task, while the next piece is filled. The kernel's part of a write
// (finding and clearing the pages of the file's cache) was most of the writing thread's time, and
// that thread is the one part of the table that does not grow with the cores; a failed write is
// reported by the next flush or the commit.
class CsvFile
{
public:
    explicit CsvFile(const QString& path) : m_path(path), m_file(path)
    {
        if (!m_file.open())
            throw Failure(CannotWriteMessage(m_path, m_file.errorString()));
        // Two buffers for the whole file, kept between flushes: growing one again after every
        // flush cost the writing thread a fresh allocation and its page faults each time.
        m_buffer.reserve(FlushBytes + (64 << 10));
        m_writing.reserve(FlushBytes + (64 << 10));
        // The byte-order mark tells a spreadsheet program that the file is UTF-8.
        m_buffer.append("\xEF\xBB\xBF");
    }

    static QByteArray LineOf(const QStringList& fields)
    {
        QString line;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                line += u',';
            AppendCsvField(line, fields.at(i));
        }
        line += u"\r\n"_s;
        return line.toUtf8();
    }


    void Line(const QStringList& fields) { Append(LineOf(fields)); }

    void Append(const QByteArray& line)
    {
        m_buffer += line;
        if (m_buffer.size() >= FlushBytes)
            Flush();
    }

    ~CsvFile()
    {
        // A table given up (cancelled, failed) still waits for its write before the file goes.
        if (m_write)
            m_write->waitForFinished();
    }
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    void Commit()
    {
        Flush();
        FinishWrite();
        if (!m_file.commit())
            throw Failure(CannotWriteMessage(m_path, m_file.errorString()));
    }

private:
    void Flush()
    {
        FinishWrite();
        std::swap(m_buffer, m_writing); // the buffer written last, with its capacity, is filled next
        m_buffer.resize(0);
        m_write = Tasks::Start([this] {
                      if (!m_file.append(m_writing))
                          throw Failure(CannotWriteMessage(m_path, m_file.errorString()));
                  }).future;
    }

    // The write under way ended; what it threw is thrown here.
    void FinishWrite()
    {
        if (!m_write)
            return;
        const QFuture<void> write = *m_write;
        m_write.reset();
        Tasks::Take(write);
    }

    static constexpr qsizetype FlushBytes = 1 << 20;
    QString m_path;
    Storage::DurableFile m_file; // destroyed uncommitted, it removes its temporary file
    QByteArray m_buffer;                // filled by the writing thread
    QByteArray m_writing;               // being written by m_write
    std::optional<QFuture<void>> m_write; // the write under way
};

// The XLSX module writes its workbook by name into the temporary file of a durable file held
// here, which takes the output's place once the workbook is complete, as every output does.
class XlsxTable final : public TableWriter
{
public:
    XlsxTable(const XlsxModule& module, const QString& output) : m_output(output), m_file(output)
    {
        if (!m_file.open())
            throw Failure(CannotWriteMessage(output, m_file.errorString()));
        // The library opens the file by an 8-bit name: on Windows one of the ANSI code page, which
        // may lack the characters of the folder's name.
        m_book.reset(module.makeWriter(output, Storage::System::NarrowablePath(m_file.temporaryPath())));
    }

    void Header(const std::vector<Column>& columns) override { m_book->Header(columns); }
    PreparedRow Prepare(const std::vector<Cell>& cells) const override { return m_book->Prepare(cells); }
    void Row(const PreparedRow& row) override { m_book->Row(row); }
    void Unread(const QString& path, const QString& reason, const QString& outcome) override
    {
        m_book->Unread(path, reason, outcome);
    }
    void Commit() override
    {
        m_book->Commit();
        if (!m_file.commit())
            throw Failure(CannotWriteMessage(m_output, m_file.errorString()));
    }

private:
    QString m_output;
    Storage::DurableFile m_file;         // destroyed uncommitted, it removes the workbook
    std::unique_ptr<TableWriter> m_book; // the module's, destroyed before the file
};

class CsvWriter final : public TableWriter
{
public:
    explicit CsvWriter(const QString& output) : m_table(output), m_unread(RefusedListPathOf(output))
    {
        m_unread.Line(UnreadHeader());
    }

    static QString RefusedListPathOf(const QString& output)
    {
        const QFileInfo info(output);
        return info.dir().filePath(info.completeBaseName() + u'-' + QString::fromUtf16(UnreadSheetName) +
                                   u'.' + info.suffix());
    }

    // The form's captions first, the record names in a second row.
    void Header(const std::vector<Column>& columns) override
    {
        QStringList descriptions, names;
        for (const Column& column : columns) {
            descriptions << column.description;
            names << column.name;
        }
        m_table.Line(descriptions);
        m_table.Line(names);
    }

    PreparedRow Prepare(const std::vector<Cell>& cells) const override
    {
        qsizetype length = 2;
        for (const Cell& cell : cells)
            length += cell.text.size() + 4; // a separator, a guard and two quotes at most
        QString line;
        line.reserve(length);
        // Numbers and dates as stored, so that a spreadsheet reads them as numbers and dates;
        // texts guarded so that it keeps them as texts.
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                line += u',';
            const Cell& cell = cells[i];
            AppendCsvField(line, cell.type == Cell::Type::Text ? CsvTextGuard(cell.text) : cell.text);
        }
        line += u"\r\n"_s;
        PreparedRow row;
        row.line = line.toUtf8();
        return row;
    }

    void Row(const PreparedRow& row) override { m_table.Append(row.line); }

    void Unread(const QString& path, const QString& reason, const QString& outcome) override
    {
        m_unread.Line({CsvTextGuard(path), CsvTextGuard(reason), outcome});
    }

    void Commit() override
    {
        // The list first: a table in place always has its list beside it.
        m_unread.Commit();
        m_table.Commit();
    }

private:
    CsvFile m_table;
    CsvFile m_unread;
};

} // namespace

bool IsTableFileName(const QString& output)
{
    const QString suffix = QFileInfo(output).suffix().toLower();
    return suffix == u"xlsx"_s || suffix == u"csv"_s;
}

std::unique_ptr<TableWriter> MakeWriter(const QString& output)
{
    const QString suffix = QFileInfo(output).suffix().toLower();
    if (suffix == u"xlsx"_s) {
        // The XLSX writer and the libraries it needs are loaded only when a table is written
        // as XLSX; until it is loaded nothing is written.
        const Result<const XlsxModule*> module = Storage::LoadModuleTable<XlsxModule>();
        if (!module)
            throw Failure(CannotWriteMessage(output, module.problem().message));
        return std::make_unique<XlsxTable>(**module, output);
    }
    if (suffix == u"csv"_s)
        return std::make_unique<CsvWriter>(output);
    throw Failure(u"表格文件 %1 的扩展名应为 .xlsx 或 .csv"_s.arg(QDir::toNativeSeparators(output)));
}

QString RefusedListPath(const QString& csvOutput)
{
    return CsvWriter::RefusedListPathOf(csvOutput);
}

QString CsvTextGuard(const QString& text)
{
    if (text.isEmpty())
        return text;
    const QChar first = text.front();
    if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
        return u'\'' + text;
    // What a spreadsheet would read as a number, a date, a time or a fraction: digits with the
    // separators of those forms (and an exponent's "e"), nothing else. Blanks around are ignored
    // by spreadsheets, so they are here too.
    bool digit = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            digit = true;
        else if (!QStringView(u" .,-/:+%()eE$").contains(c))
            return text;
    }
    return digit ? u'\'' + text : text;
}

QString CsvField(const QString& text)
{
    QString field;
    AppendCsvField(field, text);
    return field;
}

} // namespace Summary
