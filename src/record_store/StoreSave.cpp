// A document as the bytes a save writes: libxml2's indented output in the encoding the document
// declares, and, where that encoding may change a value, the check that the bytes read back.
#include "record_store/StoreXml.h"

#include <libxml/xmlsave.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace RecordStore {
namespace {

// libxml2 hands its output over a few kilobytes at a time; the bytes gather in one array, reserved
// beforehand for the size the document had, so that they are copied once.
int appendTo(void* context, const char* data, int length)
{
    if (length < 0)
        return -1;
    static_cast<QByteArray*>(context)->append(data, length);
    return length;
}

} // namespace

Result<QByteArray> serialise(xmlDoc* doc, qsizetype expected, bool plain)
{
    const qsizetype room = std::min<qsizetype>(expected, MaxFileBytes) + 4096;
    if (plain)
        return plainOutput(doc, room);
    const char* declared = reinterpret_cast<const char*>(doc->encoding);
    const auto refuse = [declared] {
        return Problem::Because(
            u"文档无法以编码 %1 写出"_s.arg(declared ? QString::fromUtf8(declared) : u"UTF-8"_s));
    };
    // The document's text is UTF-8 already: written in UTF-8 it needs no converter, which would
    // only copy it. Without one libxml2 writes the same bytes, the declaration naming the
    // encoding as the document spells it; a document that names none is written as libxml2
    // writes one (UTF-8, with what is not ASCII as character references).
    const char* encoding = isUtf8Name(declared) ? nullptr : declared;
    QByteArray bytes;
    bytes.reserve(room);
    // A failure is this save's reason; libxml2 would print its own as well.
    const SilentErrors silent;
    xmlSaveCtxt* save = xmlSaveToIO(appendTo, nullptr, &bytes, encoding, XML_SAVE_FORMAT);
    if (!save)
        return refuse();
    const long written = xmlSaveDoc(save, doc);
    // Flushes what libxml2 still holds, and frees the context with its converter.
    const int flushed = xmlSaveClose(save);
    if (written < 0 || flushed < 0 || bytes.isEmpty())
        return refuse();
    return bytes;
}

bool readsBackAsIs(bool plainFields, const xmlDoc* doc)
{
    // Checking means a second parse, only worth it where the text may differ: an encoding that may
    // lose a character, or a field of markup whose indentation may read back as text.
    return plainFields && roundTrips(doc);
}

// Some encodings that libxml2 reads it cannot write back as XML (UTF-7 turns the markup itself into
// escapes), and the indentation of a field holding markup may read back as text. Unless neither can
// happen, what is written has to read back with the same records, or the save is refused.
Result<void> checkReadsBack(const QByteArray& bytes, const xmlDoc* doc, const TXMLRecords& records)
{
    const QString encoding = doc->encoding ? fromXml(doc->encoding) : u"UTF-8"_s;
    TXMLRecords reread;
    std::vector<xmlNode*> values;
    Result<XmlPtr<xmlDoc>> copy = parse(bytes);
    Result<bool> read = copy ? readRecords(copy->get(), reread, values) : Result<bool>(copy.problem());
    if (!read)
        return Problem::Because(u"以编码 %1 写出的文档无法读回：%2"_s.arg(encoding, read.problem().detail));
    bool same = reread.Count() == records.Count();
    for (int i = 0; same && i < records.Count(); ++i) {
        const TXMLRecord& a = records.Items(i);
        const TXMLRecord& b = reread.Items(i);
        same = a.Name == b.Name && a.Value == b.Value && a.LengthLimit == b.LengthLimit;
    }
    if (!same)
        return Problem::Because(u"以编码 %1 写出的文档无法读回原样"_s.arg(encoding));
    return {};
}

} // namespace RecordStore
