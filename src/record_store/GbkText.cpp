#include "record_store/GbkText.h"

#include <libxml/encoding.h>
#include <libxml/tree.h>

#include <array>
#include <memory>

namespace GbkText {

namespace {

constexpr int FirstLead = 0x81;
constexpr int LastLead = 0xFE;
constexpr int FirstTrail = 0x40;
constexpr int LastTrail = 0xFE;
constexpr int Trails = LastTrail - FirstTrail + 1;

// For each two-byte code, its character's UTF-8 bytes (one to four, a zero after a shorter one),
// or all zero when the converter does not take the code by itself.
using Table = std::array<std::array<char, 4>, std::size_t((LastLead - FirstLead + 1) * Trails)>;

struct BufferFree
{
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};
using Buffer = std::unique_ptr<xmlBuffer, BufferFree>;

// The converter's UTF-8 for `code` alone; empty when it refuses it or gives more than one character.
QByteArray Convert(xmlCharEncodingHandler* handler, const char code[2])
{
    const Buffer in(xmlBufferCreate());
    const Buffer out(xmlBufferCreate());
    if (!in || !out || xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(code), 2) != 0)
        return {};
    // A converter keeps no state between two calls for these codes, each a character of its own.
    const int written = xmlCharEncInFunc(handler, out.get(), in.get());
    if (written <= 0 || xmlBufferLength(in.get()) != 0)
        return {};
    const QByteArray utf8(reinterpret_cast<const char*>(xmlBufferContent(out.get())), xmlBufferLength(out.get()));
    const auto lead = static_cast<unsigned char>(utf8.at(0));
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    return length == utf8.size() ? utf8 : QByteArray();
}

const Table* MakeTable()
{
    auto table = std::make_unique<Table>();
    xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler("GB18030");
    if (!handler)
        return table.release(); // all empty: every file goes to the converter
    for (int lead = FirstLead; lead <= LastLead; ++lead) {
        for (int trail = FirstTrail; trail <= LastTrail; ++trail) {
            if (trail == 0x7F)
                continue;
            const char code[2] = {char(lead), char(trail)};
            const QByteArray utf8 = Convert(handler, code);
            auto& entry = (*table)[std::size_t((lead - FirstLead) * Trails + trail - FirstTrail)];
            // A code that reads as ASCII or as nothing is left to the converter.
            if (utf8.size() >= 2)
                std::copy(utf8.cbegin(), utf8.cend(), entry.begin());
        }
    }
    xmlCharEncCloseFunc(handler);
    return table.release(); // kept for the process's life, read by every thread
}

const Table& TheTable()
{
    static const Table* const table = MakeTable();
    return *table;
}

} // namespace

std::optional<QByteArray> ToUtf8(const QByteArray& bytes)
{
    const Table& table = TheTable();
    QByteArray utf8;
    // A byte of ASCII takes one byte of UTF-8, a two-byte code at most four: twice is room enough.
    utf8.resize(bytes.size() * 2);
    char* out = utf8.data();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* const end = in + bytes.size();
    while (in < end) {
        if (*in < 0x80) {
            *out++ = char(*in++);
            continue;
        }
        if (end - in < 2 || in[0] < FirstLead || in[0] > LastLead || in[1] < FirstTrail || in[1] > LastTrail)
            return std::nullopt;
        const auto& entry = table[std::size_t((in[0] - FirstLead) * Trails + in[1] - FirstTrail)];
        if (entry[0] == 0)
            return std::nullopt;
        for (std::size_t k = 0; k < entry.size() && entry[k] != 0; ++k)
            *out++ = entry[k];
        in += 2;
    }
    utf8.truncate(out - utf8.constData());
    return utf8;
}

} // namespace GbkText
