// The encodings of record files: which one a file declares, the GB2312 files that are GBK, and
// which encodings write every value back as itself.
#include "record_store/StoreXml.h"

#include <QByteArrayView>

namespace RecordStore {

QByteArray declaredEncoding(const QByteArray& bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    const QByteArray declaration = bytes.left(end < 0 ? 0 : end);
    qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return {};
    at += 8;
    const auto skipBlanks = [&] {
        while (at < declaration.size() && QByteArrayView(" \t\r\n").contains(declaration.at(at)))
            ++at;
    };
    skipBlanks();
    if (at >= declaration.size() || declaration.at(at) != '=')
        return {};
    ++at;
    skipBlanks();
    if (at >= declaration.size() || (declaration.at(at) != '"' && declaration.at(at) != '\''))
        return {};
    const char quote = declaration.at(at++);
    const qsizetype close = declaration.indexOf(quote, at);
    return close < 0 ? QByteArray() : declaration.mid(at, close - at);
}

// On the systems where declarations are written, a file labelled GB2312 is read as the system's
// GBK, and holds GBK characters that GB2312 lacks ("喆", "镕", "堃" are common in names); such a
// file is read with GB18030, which holds all of GBK.
bool isGb2312Label(const QByteArray& encoding)
{
    for (const char* alias : {"GB2312", "GB_2312-80", "csGB2312", "EUC-CN", "EUCCN", "x-euc-cn", "CN-GB",
                              "iso-ir-58", "csISO58GB231280", "chinese"}) {
        if (QByteArrayView(encoding).compare(QByteArrayView(alias), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isUtf8Name(const char* encoding)
{
    if (!encoding)
        return false;
    const QByteArrayView name(encoding);
    return name.compare("UTF-8", Qt::CaseInsensitive) == 0 || name.compare("UTF8", Qt::CaseInsensitive) == 0;
}

// Encodings that write every character a value may hold, either as itself or as a character
// reference, and read it back as the same character. Not GBK and GB2312: their converter drops the
// tag characters U+E0000 to U+E007F without a word.
bool roundTrips(const xmlDoc* doc)
{
    if (!doc->encoding)
        return true; // written as UTF-8
    const QByteArrayView encoding(reinterpret_cast<const char*>(doc->encoding));
    for (const char* known :
         {"UTF-8", "UTF8", "UTF-16", "UTF16", "GB18030", "ISO-8859-1", "ASCII", "US-ASCII"}) {
        if (encoding.compare(QByteArrayView(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace RecordStore
