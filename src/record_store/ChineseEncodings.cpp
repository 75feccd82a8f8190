#include "record_store/ChineseEncodings.h"

#include "storage/ChineseText.h"

#include <libxml/encoding.h>

#include <array>
#include <cstddef>
#include <mutex>
#include <utility>

namespace RecordStore {

namespace {

// The names a converter is registered under (libxml2 compares them in capitals).
constexpr std::array Names = {"GB2312", "GB_2312-80", "CSGB2312", "EUC-CN", "EUCCN", "X-EUC-CN", "CN-GB",
                              "ISO-IR-58", "CSISO58GB231280", "CHINESE", "GBK", "GB18030"};

// libxml2's answers: 0 done (or a part kept for the next piece), -1 no room, -2 a byte or a
// character that does not convert at `*inlen` (on writing, libxml2 then puts a character reference
// in its place and goes on), -3 the input ends inside a character.
int Answer(const Storage::ChineseText::Converted& converted, int* outlen, int* inlen)
{
    using Stop = Storage::ChineseText::Converted::Stop;
    *inlen = int(converted.read);
    *outlen = int(converted.written);
    switch (converted.stop) {
    case Stop::Done:
        return 0;
    case Stop::OutputFull:
        return -1;
    case Stop::Incomplete:
        return -3;
    case Stop::Invalid:
    case Stop::Unencodable:
        return -2;
    }
    return -2;
}

// One pair of functions for each name: libxml2 hands its converters no context.
template <std::size_t N>
int Decode(unsigned char* out, int* outlen, const unsigned char* in, int* inlen)
{
    if (!in || !inlen || *inlen <= 0) {
        *outlen = 0;
        if (inlen)
            *inlen = 0;
        return 0;
    }
    return Answer(Storage::ChineseText::Decode(Names[N], QByteArrayView(in, *inlen), reinterpret_cast<char*>(out),
                                               *outlen),
                  outlen, inlen);
}

template <std::size_t N>
int Encode(unsigned char* out, int* outlen, const unsigned char* in, int* inlen)
{
    // Without input libxml2 asks for the bytes that begin the output: these encodings have none.
    if (!in || !inlen || *inlen <= 0) {
        *outlen = 0;
        if (inlen)
            *inlen = 0;
        return 0;
    }
    return Answer(Storage::ChineseText::Encode(Names[N], QByteArrayView(in, *inlen), reinterpret_cast<char*>(out),
                                               *outlen),
                  outlen, inlen);
}

template <std::size_t... N>
void RegisterAll(std::index_sequence<N...>)
{
    // xmlNewCharEncodingHandler registers the converter it makes.
    ((Storage::ChineseText::Knows(Names[N]) ? (void)xmlNewCharEncodingHandler(Names[N], &Decode<N>, &Encode<N>)
                                            : void()),
     ...);
}

} // namespace

void RegisterChineseEncodings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        RegisterAll(std::make_index_sequence<Names.size()>());
    });
}

} // namespace RecordStore
