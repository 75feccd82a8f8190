#pragma once

#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

class QPagedPaintDevice;
class QTextDocument;
class TOperateXML;

// The declaration on paper: one text document built from a declaration's records and the field
// table, laid out on A4 pages with room for binding, a header with the project name and a footer
// with the page number, and a block at the end for the seal and the signatures. The same pages go
// to a PDF file and to a printer (a QPagedPaintDevice either way). Qt Gui only; no window is needed.

// A copy of a store's records (name and value, in document order) that a save's values can be set
// on without touching the store: look-ups and changes go to the first record whose name matches
// without regard to the case of A-Z, and a value for a record the copy lacks is dropped, as the
// store itself does.
class DeclarationValues
{
public:
    DeclarationValues() = default;
    explicit DeclarationValues(const TOperateXML& store);

    QString Get(QStringView name) const;
    void Set(QStringView name, const QString& value);

private:
    qsizetype find(QStringView name) const;
    QList<QPair<QString, QString>> m_records;
};

class DeclarationDocument
{
public:
    // The document's title: the text of the window's title band.
    static QString Title();

    explicit DeclarationDocument(const DeclarationValues& values);
    ~DeclarationDocument();
    DeclarationDocument(const DeclarationDocument&) = delete;
    DeclarationDocument& operator=(const DeclarationDocument&) = delete;

    // The project name as the header shows it (the record "itemName").
    QString ProjectName() const;

    // How the document falls onto the pages of a device, in the document's own coordinates
    // (device units, y from the top of the first row): each page shows [pageTops[i], pageTops[i+1])
    // (the last up to the end), at most `bodyHeight` high. `units` are the pieces that are kept
    // together where they fit on one page: the title lines, each row of the tables, the signature
    // block.
    struct Pagination
    {
        qreal bodyHeight = 0;
        qreal documentHeight = 0;
        QList<qreal> pageTops;
        QList<QPair<qreal, qreal>> units; // top, bottom
    };

    // Sets A4 portrait with the binding margins on `device` (a QPdfWriter or a QPrinter), as the
    // document's pages are meant to be; a print dialog may change them afterwards.
    static void SetUpPage(QPagedPaintDevice& device);
    // Lays the document out for `device` with its current page layout and splits it into pages.
    // Render and Paginate throw Failure as WritePdf does.
    Pagination Paginate(QPagedPaintDevice& device);
    // Paints every page onto `device` (already set up); false with the reason when the device
    // cannot be painted on.
    bool Render(QPagedPaintDevice& device, QString& error);

    // The document laid out by the last Paginate or Render; for tests.
    const QTextDocument& Document() const;

    // Writes the PDF of `values` to `path`, durably (the storage unit's writer): under a temporary
    // name beside `path`, renamed when complete and on the disk, so that a failure leaves neither a
    // partial PDF nor a damaged earlier file of that name. False with the reason ("无法写入文件 …：…"). A value that
    // the window's load could not read (a list code that is no number, a date that is none)
    // throws Failure with the load's message, before anything is written.
    static bool WritePdf(const DeclarationValues& values, const QString& path, QString& error);

    // The command line `Quorvel --pdf DECLARATION.xml OUT.pdf`: renders the declaration file as it
    // loads (no checks) without a window or a display. Returns the exit status: 0, or 1 with a
    // message on stderr and no output file. Call before any application object exists; `argc` and
    // `argv` are the program's, for the application object it makes.
    static int RunPdfCommand(int argc, char** argv, const QString& declaration, const QString& output);

private:
    struct Built;
    void build(QPagedPaintDevice& device);

    DeclarationValues m_values;
    std::unique_ptr<Built> m_built;
};
