#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "text_rules/Problem.h"

#include <memory>

class QPagedPaintDevice;
class TOperateXML;

// The declaration on paper: pieces built from a declaration's records and the field table (the
// title, the rows of the tables, the block for seal and signatures), each cell's text laid out line
// by line, cut between lines onto A4 pages with room for binding, a header with the project name and
// a footer with the page number, the verification code and the file name. The same pages go to a
// PDF file and to a printer (a QPagedPaintDevice either way). Qt Gui only; no window is needed.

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

// The file a document is made from: the exact bytes of the declaration file (the saved file, or
// the bytes a save would write) and its name. Each page's footer shows their verification code and
// the name, the last page their QR code, and the PDF carries the bytes as declaration.xml.
struct PaperSource
{
    QByteArray xml;   // empty: no code, no QR code, nothing embedded (a document for tests)
    QString fileName; // the file name without its folder
};

class DeclarationDocument
{
public:
    // The document's title: a declaration's, "Quorvel专项资金申报书" (the template has no
    // description of its own to give it).
    static QString Title();

    explicit DeclarationDocument(const DeclarationValues& values, PaperSource source = {});
    ~DeclarationDocument();
    DeclarationDocument(const DeclarationDocument&) = delete;
    DeclarationDocument& operator=(const DeclarationDocument&) = delete;

    // The project name as the header shows it (the record "itemName").
    QString ProjectName() const;
    // The applicant unit (the record "itemTakeDept"), the PDF's author.
    QString ApplicantUnit() const;

    // How the document falls onto the pages of a device, in device units. The document is a
    // sequence of pieces (the title, each row of the tables, the block for seal and signatures);
    // a piece that does not fit into the rest of a page is cut between its text lines, and the
    // part on the next page shows its captions followed by "（续）".
    struct Part
    {
        int piece = 0;         // index into the document's pieces
        qreal from = 0;        // the part of the piece shown, in the piece's own coordinates
        qreal to = 0;
        qreal top = 0;         // where the part stands on its page, from the top of the body
        qreal height = 0;      // its height there (a continued part has room for its captions)
        bool continued = false;
        bool ruled = false;    // a row of a table
        bool signatures = false;
    };
    struct Pagination
    {
        qreal bodyHeight = 0;
        QList<QList<Part>> pages;
        // Each piece's text lines (top, bottom) in the piece's coordinates, for tests: no cut may
        // fall inside one.
        QList<QList<QPair<qreal, qreal>>> lines;
        QList<qreal> pieceHeights;
    };

    // Sets A4 portrait with the binding margins on `device` (a QPdfWriter or a QPrinter), as the
    // document's pages are meant to be; a print dialog may change them afterwards.
    static void SetUpPage(QPagedPaintDevice& device);
    // Lays the document out for `device` with its current page layout and splits it into pages.
    // Render and Paginate throw Failure as WritePdf does.
    Pagination Paginate(QPagedPaintDevice& device);
    // Paints every page onto `device` (already set up); the reason, not tied to a file, when the
    // device cannot be painted on.
    Result<void> Render(QPagedPaintDevice& device);

    // Why the document of `values` cannot be laid out within the time a user waits (more
    // attachments than a declaration may name, more text than the paper takes); empty when it can.
    static QString Refusal(const DeclarationValues& values);

    // Writes the PDF of `values` to `path`, durably (the storage unit's writer): under a temporary
    // name beside `path`, renamed when complete and on the disk, so that a failure leaves neither a
    // partial PDF nor a damaged earlier file of that name. With a source, the PDF carries its
    // verification code, QR code and embedded declaration, and its document information names the
    // project, the applicant unit and the program. Otherwise the problem ("无法写入文件 …：…"
    // with the reason as its detail, or the refusal). A value that the window's load could not
    // read (a list code that is no number, a date that is none) throws Failure with the load's
    // message, before anything is written.
    static Result<void> WritePdf(const DeclarationValues& values, const QString& path);
    static Result<void> WritePdf(const DeclarationValues& values, const PaperSource& source,
                                 const QString& path);

    // The PDF of the declaration file at `declaration` (`Quorvel --pdf`), rendered as the file loads
    // (no checks) from its exact bytes, written to `output` as WritePdf writes. Otherwise the
    // problem ("无法加载申报文件 …：…" for a file that does not load or a value the load could not
    // read, else WritePdf's) and no output file: the load's Failure comes back as the detail. Needs
    // a QGuiApplication (the fonts), not a display.
    static Result<void> WritePdfOfFile(const QString& declaration, const QString& output);

private:
    struct Built;
    void build(QPagedPaintDevice& device);

    DeclarationValues m_values;
    PaperSource m_source;
    std::unique_ptr<Built> m_built;
};
