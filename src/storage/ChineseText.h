#pragma once

#include <QByteArrayView>

// Converting between UTF-8 and the Chinese national encodings the declarations are kept in
// (GB2312 and its other names, GBK, GB18030), piece by piece, with the system's converter: iconv
// on POSIX, the code pages 936 and 54936 on Windows. A caller that streams a file converts what
// it has, keeps what was not read and hands it in again with the next piece.
namespace Storage::ChineseText {

// Whether the system converts the encoding of that name (letter case aside).
bool Knows(const char* encoding);

struct Converted
{
    enum class Stop {
        Done,       // all the input converted
        OutputFull, // the output had no room for the next character
        Incomplete, // the input ends inside a character: hand it in again with what follows
        Invalid,    // the input at `read` is not a character of its encoding (not UTF-8 when encoding)
        Unencodable // the character at `read` has no code in the encoding
    };
    Stop stop = Stop::Done;
    qsizetype read = 0;    // input bytes converted
    qsizetype written = 0; // output bytes made
};

// The bytes `in` of `encoding` as UTF-8 into `out` (room for `room` bytes).
Converted Decode(const char* encoding, QByteArrayView in, char* out, qsizetype room);
// The UTF-8 `in` as bytes of `encoding` into `out`.
Converted Encode(const char* encoding, QByteArrayView in, char* out, qsizetype room);

} // namespace Storage::ChineseText
