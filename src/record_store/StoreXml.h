#pragma once

// What the record store's own files share: its use of libxml2. Only the store's files include
// this header; libxml2 is linked privately, so that no other unit sees it.

#include "record_store/UnitXML.h"
#include "text_rules/Problem.h"

#include <QByteArray>
#include <QString>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <exception>
#include <memory>
#include <vector>

namespace RecordStore {

// Every object that libxml2 hands out is owned by one of these.
struct XmlDeleter
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
    void operator()(xmlChar* text) const { xmlFree(text); }
};
template <typename T> using XmlPtr = std::unique_ptr<T, XmlDeleter>;

inline QString fromXml(const xmlChar* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// Keeps libxml2 from printing the errors of this thread while it lives: what goes wrong is
// reported as the operation's Problem.
class SilentErrors
{
public:
    SilentErrors();
    ~SilentErrors();
    SilentErrors(const SilentErrors&) = delete;
    SilentErrors& operator=(const SilentErrors&) = delete;

private:
    xmlStructuredErrorFunc m_handler;
    void* m_context;
};

// The work of an operation, with whatever it throws (no memory left) turned into its Problem: no
// exception leaves the store.
template <typename T, typename Work> Result<T> Caught(Work&& work)
{
    try {
        return work();
    } catch (const std::exception& error) {
        return Problem::Because(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return Problem::Because(QStringLiteral("未知错误"));
    }
}

// StoreParse.cpp: reading a file and parsing it.

// The most a record file may hold.
inline constexpr qint64 MaxFileBytes = 32LL * 1024 * 1024;
// The whole of the regular file `path`, at most MaxFileBytes.
Result<QByteArray> readFile(const QString& path);
// The document in `bytes`, parsed safely (no network, no entities, no document type).
Result<XmlPtr<xmlDoc>> parse(const QByteArray& bytes);

// StoreEncodings.cpp: the encodings a document declares and how it is written back in them.

// The encoding named by the XML declaration that `bytes` begin with; empty when they begin
// otherwise (a byte-order mark, which decides by itself, or no declaration).
QByteArray declaredEncoding(const QByteArray& bytes);
// GB2312 and its other names, which are read as GBK.
bool isGb2312Label(const QByteArray& encoding);
// UTF-8 in any of its spellings; null is none.
bool isUtf8Name(const char* encoding);
// Whether the document's encoding writes every character a value may hold and reads it back.
bool roundTrips(const xmlDoc* doc);

// StoreRecords.cpp: the records of a document, and values written back into it.

// Reads the whole document into new records, and the value element of each; nothing of the store
// is touched until all is read. True when every description and length limit is plain (an element
// holding no more than one text), which a save writes back as it was read.
Result<bool> readRecords(xmlDoc* doc, TXMLRecords& records, std::vector<xmlNode*>& values);
// Whether `element` holds `value` exactly as setText would leave it.
bool holdsAsText(const xmlNode* element, const QString& value);
// Replaces the whole content of a value element by one literal text.
void setText(xmlDoc* doc, xmlNode* element, const QString& value);
// Whether an XML file can hold `value` (the record `name`'s) at all.
Result<void> checkStorable(const QString& name, const QString& value);

// StorePlainOutput.cpp: libxml2's output, made without it for documents of the usual kind.

// Whether the document is of the kind plainOutput writes. A save only ever puts texts into value
// elements, which leaves such a document one.
bool writesPlainly(const xmlDoc* doc);
// The bytes libxml2 would write for such a document.
QByteArray plainOutput(const xmlDoc* doc, qsizetype expected);

// StoreSave.cpp: the document as bytes.

// libxml2's indented output of the document in the encoding it declares (plainOutput's where
// `plain`, which must be writesPlainly's answer); `expected` is room to reserve for it.
Result<QByteArray> serialise(xmlDoc* doc, qsizetype expected, bool plain);
// Whether what a save writes reads back as the records without reading it again.
bool readsBackAsIs(bool plainFields, const xmlDoc* doc);
// Whether `bytes`, made of `doc`, read back as `records`.
Result<void> checkReadsBack(const QByteArray& bytes, const xmlDoc* doc, const TXMLRecords& records);

} // namespace RecordStore
