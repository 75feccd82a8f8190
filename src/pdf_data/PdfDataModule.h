#pragma once

#include <QByteArray>
#include <QString>

// The loadable module quorvel_pdf_data_module.so: the only code of the program that links qpdf and
// libqrencode. Plain data in, plain data out; it throws nothing across its table.
namespace PdfData {

struct PdfFacts
{
    QByteArray xml;        // the declaration file's bytes, embedded as declaration.xml
    QByteArray sha256;     // their SHA-256 in lowercase hex, recorded in the document information
    QString title;         // the document information
    QString author;
    QString creator;
};

struct ModuleTable
{
    // Raise with every change of this table or of PdfFacts.
    static constexpr int Version = 1;
    static constexpr char FileName[] = "quorvel_pdf_data_module" QUORVEL_MODULE_SUFFIX;
    static constexpr char Entry[] = "quorvel_pdf_data";

    int version;
    // `pdf` with the declaration embedded and the document information set; false with the reason.
    bool (*attach)(const QByteArray& pdf, const PdfFacts& facts, QByteArray& out, QString& error);
    // The embedded declaration.xml of `pdf` (at most `limit` bytes once decoded) and the SHA-256
    // the writer recorded. `found` is false when the PDF carries no declaration.
    bool (*extract)(const QByteArray& pdf, qint64 limit, QByteArray& xml, QByteArray& recordedSha256,
                    bool& found, QString& error);
    // The QR code of `text` (8-bit mode): `width` × `width` modules, row by row, 1 for dark.
    bool (*encodeQr)(const QByteArray& text, int& width, QByteArray& modules, QString& error);
};

} // namespace PdfData

extern "C" const PdfData::ModuleTable* quorvel_pdf_data();
