// The PDF and QR libraries, built as the loadable module quorvel_pdf_data_module.so
// (pdf_data/PdfDataModule.h) so that only writing or reading a declaration's PDF maps them.
#include "pdf_data/PdfDataModule.h"

// The smart pointers of qpdf 11 are the standard ones.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <qrencode.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace PdfData {
namespace {

// Embeds a declaration's XML into a PDF, reads it back out, and turns text into QR modules.
// Callers reach these functions through the table of pointers that quorvel_pdf_data returns, and
// no state is kept between calls. Attach stores the XML under a fixed name and its digest under a
// fixed key; Extract looks both up by the same constants, so changing either leaves PDFs already
// written unreadable. Extract hands back the XML and the recorded digest without comparing them,
// which is left to the caller.
const std::string EmbeddedName = "declaration.xml";
// The document information entry that records the SHA-256 of the embedded declaration, beside the
// footer's code that is its first 16 digits.
const std::string ShaKey = "/QuorvelDeclarationSHA256";

QPDFObjectHandle Text(const QString& text)
{
    // toStdString gives UTF-8, which newUnicodeString expects; it picks the PDF string encoding
    // itself, so Chinese titles survive.
    return QPDFObjectHandle::newUnicodeString(text.toStdString());
}

// Keeps what passes through it, but never more than its limit: a small stream may decode into a
// very large one.
class BoundedSink : public Pipeline
{
public:
    // No next pipeline: the sink ends the chain and keeps the bytes itself.
    explicit BoundedSink(qint64 limit) : Pipeline("bounded", nullptr), m_limit(limit) {}
    void write(unsigned char const* data, size_t length) override
    {
        // Tested before appending, so m_bytes never grows past the limit; exactly the limit still
        // passes. With a limit of 1000 and 900 bytes held, a block of 101 is refused whole. Once
        // set, the flag refuses every later block too.
        if (m_exceeded || qint64(m_bytes.size()) + qint64(length) > m_limit) {
            // Thrown so that the decoder stops at once instead of inflating the rest for nothing.
            m_exceeded = true;
            throw std::length_error("the embedded file is too large");
        }
        m_bytes.append(reinterpret_cast<const char*>(data), qsizetype(length));
    }
    void finish() override {}
    bool exceeded() const { return m_exceeded; }
    const QByteArray& bytes() const { return m_bytes; }

private:
    qint64 m_limit;
    bool m_exceeded = false;
    QByteArray m_bytes;
};

// `out` is assigned only after the whole document is written, so a failure leaves it untouched.
bool Attach(const QByteArray& pdf, const PdfFacts& facts, QByteArray& out, QString& error)
{
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        // qpdf reads from this memory without copying it, so `pdf` must stay alive and unchanged
        // until the writer is done.
        document.processMemoryFile("declaration.pdf", pdf.constData(), size_t(pdf.size()));

        QPDFEFStreamObjectHelper stream =
            QPDFEFStreamObjectHelper::createEFStream(document, facts.xml.toStdString());
        stream.setSubtype("application/xml");
        QPDFFileSpecObjectHelper spec = QPDFFileSpecObjectHelper::createFileSpec(document, EmbeddedName, stream);
        spec.setDescription(u"申报书数据文件"_s.toStdString());
        QPDFObjectHandle specObject = spec.getObjectHandle();
        // As hybrid invoices carry their data: the file is the data the pages show.
        specObject.replaceKey("/AFRelationship", QPDFObjectHandle::newName("/Data"));
        QPDFEmbeddedFileDocumentHelper(document).replaceEmbeddedFile(EmbeddedName, spec);
        QPDFObjectHandle associated = QPDFObjectHandle::newArray();
        associated.appendItem(specObject);
        document.getRoot().replaceKey("/AF", associated);

        QPDFObjectHandle trailer = document.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // A missing key comes back as a null object, so this covers a PDF without /Info too. An
        // existing dictionary keeps its other entries.
        if (!info.isDictionary()) {
            info = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Title", Text(facts.title));
        info.replaceKey("/Author", Text(facts.author));
        info.replaceKey("/Creator", Text(facts.creator));
        info.replaceKey(ShaKey, QPDFObjectHandle::newString(facts.sha256.toStdString()));

        QPDFWriter writer(document);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        out = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
        return true;
    } catch (const std::exception& failure) {
        error = u"无法附加申报数据：%1"_s.arg(QString::fromStdString(failure.what()));
    } catch (...) {
        error = u"无法附加申报数据"_s;
    }
    return false;
}

// Check the return value first, then `found`: true with `found` false means a readable PDF without
// a declaration. `recorded` is left as passed when the PDF holds no digest string, so callers
// should pass it empty.
bool Extract(const QByteArray& pdf, qint64 limit, QByteArray& xml, QByteArray& recorded, bool& found, QString& error)
{
    found = false;
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.processMemoryFile("received.pdf", pdf.constData(), size_t(pdf.size()));
        QPDFEmbeddedFileDocumentHelper files(document);
        const std::shared_ptr<QPDFFileSpecObjectHelper> spec = files.getEmbeddedFile(EmbeddedName);
        if (!spec)
            return true;
        QPDFObjectHandle stream = spec->getEmbeddedFileStream();
        if (!stream.isStream()) {
            error = u"附带的申报数据不是一个文件流"_s;
            return false;
        }
        BoundedSink sink(limit);
        bool filtered = false;
        // The generalized level undoes general-purpose compression such as Flate, which is where a
        // small stream can grow huge and the sink's limit matters.
        if (!stream.pipeStreamData(&sink, &filtered, 0, qpdf_dl_generalized, true, false) || sink.exceeded()) {
            error = sink.exceeded() ? u"附带的申报数据超过了 %1 MB"_s.arg(limit / (1024 * 1024))
                                    : u"附带的申报数据无法解码"_s;
            return false;
        }
        found = true;
        xml = sink.bytes();
        QPDFObjectHandle info = document.getTrailer().getKey("/Info");
        if (info.isDictionary() && info.getKey(ShaKey).isString())
            recorded = QByteArray::fromStdString(info.getKey(ShaKey).getStringValue());
        return true;
    } catch (const std::exception& failure) {
        error = u"不是可读的 PDF 文件：%1"_s.arg(QString::fromStdString(failure.what()));
    } catch (...) {
        error = u"不是可读的 PDF 文件"_s;
    }
    return false;
}

bool EncodeQr(const QByteArray& text, int& width, QByteArray& modules, QString& error)
{
    // Version 0 lets libqrencode choose the smallest symbol that holds the text.
    QRcode* code = QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code) {
        error = u"无法生成二维码"_s;
        return false;
    }
    width = code->width;
    modules.resize(qsizetype(width) * width);
    for (qsizetype i = 0; i < modules.size(); ++i)
        modules[i] = char(code->data[i] & 1);
    QRcode_free(code);
    return true;
}

} // namespace
} // namespace PdfData

extern "C" const PdfData::ModuleTable* quorvel_pdf_data()
{
    // Filled by position, so the order must match ModuleTable's members. Being static, the table
    // outlives the call that returns its address.
    static constexpr PdfData::ModuleTable table{PdfData::ModuleTable::Version, &PdfData::Attach, &PdfData::Extract,
                                                &PdfData::EncodeQr};
    return &table;
}
