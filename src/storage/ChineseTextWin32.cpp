#include "storage/ChineseText.h"

#include <QByteArray>
#include <QString>

#include <algorithm>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Windows converts with its code pages: 936 is GBK (which holds GB2312), 54936 GB18030. Both
// are asked to report what they cannot convert instead of putting a "?" in its place, so that the
// caller writes a character reference there, as with iconv. The four-byte codes of the planes
// beyond the first are a formula of GB18030 and made here. Where the system lacks code page 54936
// (Wine has none), GB18030 is GBK's one and two bytes with those four-byte codes: the other
// four-byte codes (characters of the first plane that GBK lacks) then do not read, and are written
// as character references.
namespace Storage::ChineseText {

namespace {

struct Page
{
    UINT codePage = 0;
    bool gb2312Only = false; // 936, but only its GB2312 part
};

constexpr UINT Gb18030 = 54936;

bool SystemHasGb18030()
{
    static const bool has = IsValidCodePage(Gb18030) != 0;
    return has;
}

// GB18030's four-byte codes from 90 30 81 30 on: the code points from U+10000 on, in order.
constexpr char32_t FirstSupplementaryCode = 0x10000;

bool IsSupplementaryCode(const unsigned char* in)
{
    return in[0] >= 0x90 && in[0] <= 0xe3 && in[1] >= 0x30 && in[1] <= 0x39 && in[2] >= 0x81 && in[2] <= 0xfe &&
           in[3] >= 0x30 && in[3] <= 0x39;
}

char32_t SupplementaryOf(const unsigned char* in)
{
    const char32_t linear = char32_t(in[0] - 0x90) * 12600 + char32_t(in[1] - 0x30) * 1260 +
                            char32_t(in[2] - 0x81) * 10 + char32_t(in[3] - 0x30);
    return FirstSupplementaryCode + linear;
}

void SupplementaryCode(char32_t point, char* out)
{
    char32_t linear = point - FirstSupplementaryCode;
    out[3] = char(0x30 + linear % 10);
    linear /= 10;
    out[2] = char(0x81 + linear % 126);
    linear /= 126;
    out[1] = char(0x30 + linear % 10);
    out[0] = char(0x90 + linear / 10);
}

Page PageOf(const char* encoding)
{
    const QByteArray name = QByteArray(encoding).toUpper();
    if (name == "GB18030")
        return {Gb18030, false};
    if (name == "GBK" || name == "CP936")
        return {936, false};
    for (const char* alias : {"GB2312", "GB_2312-80", "CSGB2312", "EUC-CN", "EUCCN", "X-EUC-CN", "CN-GB", "ISO-IR-58",
                              "CSISO58GB231280", "CHINESE"}) {
        if (name == alias)
            return {936, true};
    }
    return {};
}

// The length of the character that `in` begins with, 0 when the input ends inside it.
qsizetype CharacterLength(const Page& page, const unsigned char* in, qsizetype size)
{
    if (in[0] < 0x81 || in[0] == 0xff)
        return 1;
    if (size < 2)
        return 0;
    if (page.codePage == Gb18030 && in[1] >= 0x30 && in[1] <= 0x39)
        return size < 4 ? 0 : 4;
    return 2;
}

// UTF-8 into one code point: its length, 0 when the input ends inside it, -1 when it is not UTF-8.
int NextCodePoint(const unsigned char* in, qsizetype size, char32_t& point)
{
    const unsigned char lead = in[0];
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : -1;
    if (length < 0)
        return -1;
    if (size < length)
        return 0;
    point = length == 1 ? lead : lead & (0x7f >> length);
    for (int i = 1; i < length; ++i) {
        if ((in[i] & 0xc0) != 0x80)
            return -1;
        point = (point << 6) | (in[i] & 0x3f);
    }
    static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < Least[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
        return -1;
    return length;
}

// The code of one character in the code page; 0 bytes when it has none.
int EncodeOne(const Page& page, char32_t point, char* out)
{
    if (page.codePage == Gb18030 && point >= FirstSupplementaryCode) {
        SupplementaryCode(point, out);
        return 4;
    }
    if (page.codePage == Gb18030 && !SystemHasGb18030()) {
        // GBK's part of GB18030, but for the euro sign, which GBK alone codes as 80.
        if (point == 0x20ac) {
            out[0] = char(0xa2);
            out[1] = char(0xe3);
            return 2;
        }
        return EncodeOne(Page{936, false}, point, out);
    }
    wchar_t wide[2];
    int units = 1;
    if (point >= 0x10000) {
        wide[0] = wchar_t(0xd800 + ((point - 0x10000) >> 10));
        wide[1] = wchar_t(0xdc00 + ((point - 0x10000) & 0x3ff));
        units = 2;
    } else {
        wide[0] = wchar_t(point);
    }
    BOOL usedDefault = FALSE;
    // GB18030 holds every character and takes no "default used" question (nor its flags).
    const int made = page.codePage == Gb18030
                         ? WideCharToMultiByte(page.codePage, WC_ERR_INVALID_CHARS, wide, units, out, 4, nullptr, nullptr)
                         : WideCharToMultiByte(page.codePage, WC_NO_BEST_FIT_CHARS, wide, units, out, 4, nullptr,
                                               &usedDefault);
    if (made <= 0 || usedDefault)
        return 0;
    if (page.gb2312Only && !(made == 1 && (unsigned char)out[0] < 0x80)) {
        // GB2312 is the part of GBK whose two bytes both lie in A1 to FE (the lead up to F7).
        const auto lead = (unsigned char)out[0];
        const auto trail = made == 2 ? (unsigned char)out[1] : 0;
        if (made != 2 || lead < 0xa1 || lead > 0xf7 || trail < 0xa1 || trail > 0xfe)
            return 0;
    }
    return made;
}

// UTF-16 into UTF-8 at `out`; false (nothing counted) when it does not fit in `room`.
bool PutUtf8(const wchar_t* wide, int units, char* out, qsizetype room, qsizetype& written)
{
    qsizetype at = written;
    for (int i = 0; i < units; ++i) {
        char32_t point = char32_t(wide[i]);
        if (point >= 0xd800 && point <= 0xdbff && i + 1 < units) {
            point = 0x10000 + ((point - 0xd800) << 10) + (char32_t(wide[++i]) - 0xdc00);
        }
        const int length = point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
        if (at + length > room)
            return false;
        if (length == 1) {
            out[at++] = char(point);
            continue;
        }
        static constexpr unsigned char Lead[] = {0, 0, 0xc0, 0xe0, 0xf0};
        for (int k = length - 1; k > 0; --k) {
            out[at + k] = char(0x80 | (point & 0x3f));
            point >>= 6;
        }
        out[at] = char(Lead[length] | point);
        at += length;
    }
    written = at;
    return true;
}

// The longest run of whole two-byte codes at the start of `in` (at most `most` bytes) that the
// code page converts by itself; 0 when there is none. Everything else (ASCII, four bytes, a
// piece's end, bytes no character begins with) is left to the one-character road.
qsizetype TwoByteRun(const Page& page, const unsigned char* in, qsizetype size, qsizetype most)
{
    const bool own = page.codePage != Gb18030 || SystemHasGb18030();
    qsizetype at = 0;
    while (at + 2 <= std::min(size, most) && in[at] >= 0x81 && in[at] != 0xff) {
        if (page.codePage == Gb18030 && in[at + 1] >= 0x30 && in[at + 1] <= 0x39)
            break; // four bytes
        if (!own && in[at] == 0xa2 && in[at + 1] == 0xe3)
            break; // the euro sign, which code page 936 does not read as GB18030 does
        at += 2;
    }
    return at;
}

} // namespace

bool Knows(const char* encoding)
{
    return PageOf(encoding).codePage != 0;
}

Converted Decode(const char* encoding, QByteArrayView in, char* out, qsizetype room)
{
    Converted result;
    const Page page = PageOf(encoding);
    if (page.codePage == 0) {
        result.stop = Converted::Stop::Invalid;
        return result;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
    while (result.read < in.size()) {
        const unsigned char* at = bytes + result.read;
        const qsizetype left = in.size() - result.read;
        if (at[0] < 0x80) {
            if (result.written == room) {
                result.stop = Converted::Stop::OutputFull;
                return result;
            }
            out[result.written++] = char(at[0]);
            ++result.read;
            continue;
        }
        // Runs of two-byte codes in one call: one call for each character costs more than the rest
        // of reading a declaration.
        if (const qsizetype run = TwoByteRun(page, at, left, 4096); run > 2) {
            wchar_t wide[2048];
            const UINT codePage = page.codePage == Gb18030 && !SystemHasGb18030() ? 936 : page.codePage;
            const int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(at),
                                                  int(run), wide, 2048);
            if (units > 0 && PutUtf8(wide, units, out, room, result.written)) {
                result.read += run;
                continue;
            }
            // A code in the run that does not read, or no room for all of it: character by character.
        }
        const qsizetype length = CharacterLength(page, at, left);
        if (length == 0) {
            result.stop = Converted::Stop::Incomplete;
            return result;
        }
        wchar_t wide[2];
        int units = 0;
        if (length == 1) {
            // 80 and FF are no code of GBK or GB18030, though code page 936 reads 80 as the euro sign.
        } else if (page.codePage == Gb18030 && length == 4 && IsSupplementaryCode(at)) {
            const char32_t point = SupplementaryOf(at);
            wide[0] = wchar_t(0xd800 + ((point - 0x10000) >> 10));
            wide[1] = wchar_t(0xdc00 + ((point - 0x10000) & 0x3ff));
            units = 2;
        } else if (page.codePage == Gb18030 && !SystemHasGb18030()) {
            if (length == 2 && at[0] == 0xa2 && at[1] == 0xe3) {
                wide[0] = wchar_t(0x20ac); // GB18030's euro sign, a private character of code page 936
                units = 1;
            } else if (length == 2) {
                units = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(at), 2, wide, 2);
            }
        } else {
            units = MultiByteToWideChar(page.codePage, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(at),
                                        int(length), wide, 2);
        }
        if (units <= 0) {
            result.stop = Converted::Stop::Invalid;
            return result;
        }
        const QByteArray utf8 = QString::fromWCharArray(wide, units).toUtf8();
        if (result.written + utf8.size() > room) {
            result.stop = Converted::Stop::OutputFull;
            return result;
        }
        memcpy(out + result.written, utf8.constData(), size_t(utf8.size()));
        result.written += utf8.size();
        result.read += length;
    }
    return result;
}

Converted Encode(const char* encoding, QByteArrayView in, char* out, qsizetype room)
{
    Converted result;
    const Page page = PageOf(encoding);
    if (page.codePage == 0) {
        result.stop = Converted::Stop::Unencodable;
        return result;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
    char code[4];
    while (result.read < in.size()) {
        char32_t point = 0;
        const int length = NextCodePoint(bytes + result.read, in.size() - result.read, point);
        if (length == 0) {
            result.stop = Converted::Stop::Incomplete;
            return result;
        }
        if (length < 0) {
            result.stop = Converted::Stop::Invalid;
            return result;
        }
        int made = 1;
        if (point < 0x80)
            code[0] = char(point);
        else if ((made = EncodeOne(page, point, code)) == 0) {
            result.stop = Converted::Stop::Unencodable;
            return result;
        }
        if (result.written + made > room) {
            result.stop = Converted::Stop::OutputFull;
            return result;
        }
        memcpy(out + result.written, code, size_t(made));
        result.written += made;
        result.read += length;
    }
    return result;
}

} // namespace Storage::ChineseText
