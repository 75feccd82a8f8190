#include "storage/ChineseText.h"

#include <QByteArray>
#include <QHash>

#include <cerrno>
#include <iconv.h>

namespace Storage::ChineseText {

namespace {

// One converter of each name and direction per thread, opened once: opening one reads the
// system's conversion tables, far slower than a piece of a file takes to convert.
struct Converters
{
    QHash<QByteArray, iconv_t> table[2];
    ~Converters()
    {
        for (const QHash<QByteArray, iconv_t>& direction : table) {
            for (const iconv_t converter : direction) {
                if (converter != iconv_t(-1))
                    ::iconv_close(converter);
            }
        }
    }
};

iconv_t Converter(const char* encoding, bool toUtf8)
{
    thread_local Converters opened;
    QHash<QByteArray, iconv_t>& table = opened.table[toUtf8 ? 1 : 0];
    const QByteArray name = QByteArray(encoding).toUpper();
    if (const auto found = table.constFind(name); found != table.constEnd())
        return *found;
    const iconv_t converter = toUtf8 ? ::iconv_open("UTF-8", encoding) : ::iconv_open(encoding, "UTF-8");
    table.insert(name, converter);
    return converter;
}

Converted Convert(const char* encoding, bool toUtf8, QByteArrayView in, char* out, qsizetype room)
{
    Converted result;
    const iconv_t converter = Converter(encoding, toUtf8);
    if (converter == iconv_t(-1)) {
        result.stop = Converted::Stop::Invalid;
        return result;
    }
    (void)::iconv(converter, nullptr, nullptr, nullptr, nullptr); // the encodings keep no state
    char* from = const_cast<char*>(in.data());
    size_t left = size_t(in.size());
    char* to = out;
    size_t space = size_t(room);
    const size_t done = ::iconv(converter, &from, &left, &to, &space);
    result.read = in.size() - qsizetype(left);
    result.written = room - qsizetype(space);
    if (done != size_t(-1))
        return result;
    switch (errno) {
    case E2BIG:
        result.stop = Converted::Stop::OutputFull;
        break;
    case EINVAL:
        result.stop = Converted::Stop::Incomplete;
        break;
    default:
        // iconv tells neither case from the other: a byte that does not read, or a character
        // that does not encode.
        result.stop = toUtf8 ? Converted::Stop::Invalid : Converted::Stop::Unencodable;
        break;
    }
    return result;
}

} // namespace

bool Knows(const char* encoding)
{
    return Converter(encoding, true) != iconv_t(-1) && Converter(encoding, false) != iconv_t(-1);
}

Converted Decode(const char* encoding, QByteArrayView in, char* out, qsizetype room)
{
    return Convert(encoding, true, in, out, room);
}

Converted Encode(const char* encoding, QByteArrayView in, char* out, qsizetype room)
{
    return Convert(encoding, false, in, out, room);
}

} // namespace Storage::ChineseText
