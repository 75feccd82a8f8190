#pragma once

#include "text_rules/Problem.h"

#include <QByteArray>
#include <QString>

#include <optional>

class TOperateXML;

// What ties a declaration on paper to its file: the verification code that each page's footer
// shows (the first 16 hex digits of the SHA-256 of the exact XML bytes the PDF was made from), the
// XML itself embedded in the PDF as declaration.xml (MIME type application/xml, relationship
// "Data"), and the QR code of the last page. Reading a received PDF back is bounded: the file and
// the embedded declaration at most what a declaration file may be, and the declaration is taken
// only when its SHA-256 is the one the PDF records.
namespace PdfData {

// The SHA-256 of `xml` in lowercase hex (64 digits).
QByteArray Sha256Hex(const QByteArray& xml);
// Its first 16 digits, as the footer shows them.
QString VerificationCode(const QByteArray& xml);
// True when `code` (hex digits in either case; blanks and "-" ignored) is `xml`'s code.
bool CodeBelongsTo(const QString& code, const QByteArray& xml);

// The text of the last page's QR code: the SHA-256, the project name and the application year.
QByteArray QrText(const QByteArray& xml, const QString& projectName, const QString& year);

struct QrCode
{
    int width = 0;
    QByteArray modules; // width × width, row by row, 1 for a dark module
};
// Through the module; otherwise the problem (the module's load, or the encoder's reason).
Result<QrCode> EncodeQr(const QByteArray& text);

struct PdfInfo
{
    QString title;   // the project name
    QString author;  // the applicant unit
    QString creator; // the program and its version
};
// `pdf` (as Qt wrote it) with `xml` embedded and the document information set; otherwise the
// problem.
Result<QByteArray> AttachDeclaration(const QByteArray& pdf, const QByteArray& xml, const PdfInfo& info);

// True when the bytes begin as a PDF file does.
bool LooksLikePdf(const QByteArray& head);
// True when the file at `path` begins as a PDF file does (a file that cannot be read is none).
bool IsPdfFile(const QString& path);

// The declaration a received PDF carries: the bytes of its declaration.xml, checked against the
// SHA-256 the PDF records for it. Otherwise the problem, its message a reason not tied to the file;
// `carriesNone` is set when the PDF holds no declaration at all (any other PDF).
Result<QByteArray> DeclarationFromPdf(const QByteArray& pdf, bool* carriesNone = nullptr);
// The same for a file, read at most to the limit of a received PDF.
Result<QByteArray> DeclarationFromPdfFile(const QString& path, bool* carriesNone = nullptr);

// Loads the declaration file at `path` into `store`: an XML file as LoadFromFile does, a PDF by
// the declaration it carries. On failure the problem is the store's (LastProblem) once the store
// has read a declaration, and the PDF's otherwise, worded as a load that failed.
// `notADeclaration` is set for a PDF that carries none.
Result<void> LoadDeclarationFile(TOperateXML& store, const QString& path, bool* notADeclaration = nullptr);

// Whether `code` is the verification code of the declaration file at `declaration` (`Quorvel
// --verify`; a PDF by the declaration it carries), with the sentence that says so, or why the file
// could not be read ("无法读取申报文件“…”：…").
struct CodeCheck
{
    enum class Result
    {
        Belongs,
        DoesNotBelong,
        Unread,
    };
    Result result = Result::Unread;
    QString message;
};
CodeCheck CheckCode(const QString& declaration, const QString& code);

} // namespace PdfData
