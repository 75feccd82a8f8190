#include "record_store/GbkText.h"

#include <libxml/encoding.h>
#include <libxml/tree.h>

#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace GbkText {

namespace {

constexpr int FirstLead = 0x81;
constexpr int LastLead = 0xFE;
constexpr int FirstTrail = 0x40;
constexpr int LastTrail = 0xFE;
constexpr int Trails = LastTrail - FirstTrail + 1;

// For each two-byte code, its character's UTF-8 (two or three bytes; a code outside the BMP, as
// no two-byte code is, is left to the converter) and how many bytes that is, zero when the
// converter is not asked for the code by the table. Four bytes, so that a code is copied in one go.
struct Entry
{
    char bytes[3];
    quint8 length;
};
using Table = std::array<Entry, std::size_t((LastLead - FirstLead + 1) * Trails)>;

struct BufferFree
{
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};
using Buffer = std::unique_ptr<xmlBuffer, BufferFree>;

// The converter's UTF-8 for `codes`, each code a character of its own, split into one text per
// character; empty when it refuses any of them. A converter keeps no state between these codes.
std::vector<QByteArray> Convert(xmlCharEncodingHandler* handler, const QByteArray& codes)
{
    const Buffer in(xmlBufferCreate());
    const Buffer out(xmlBufferCreate());
    if (!in || !out ||
        xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(codes.constData()), int(codes.size())) != 0)
        return {};
    if (xmlCharEncInFunc(handler, out.get(), in.get()) <= 0 || xmlBufferLength(in.get()) != 0)
        return {};
    const QByteArrayView utf8(reinterpret_cast<const char*>(xmlBufferContent(out.get())),
                              xmlBufferLength(out.get()));
    std::vector<QByteArray> characters;
    for (qsizetype at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8.at(at));
        const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || at + length > utf8.size())
            return {};
        characters.push_back(utf8.sliced(at, length).toByteArray());
        at += length;
    }
    return characters;
}

void Put(Entry& entry, const QByteArray& utf8)
{
    // A code that reads as ASCII, or as a character outside the BMP, is left to the converter.
    if (utf8.size() < 2 || utf8.size() > 3)
        return;
    std::copy(utf8.cbegin(), utf8.cend(), entry.bytes);
    entry.length = quint8(utf8.size());
}

const Table* MakeTable()
{
    auto table = std::make_unique<Table>();
    xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler("GB18030");
    if (!handler)
        return table.release(); // all empty: every file goes to the converter
    for (int lead = FirstLead; lead <= LastLead; ++lead) {
        // A lead byte's codes in one call; should one be refused, each of them alone.
        QByteArray row;
        std::vector<int> trails;
        for (int trail = FirstTrail; trail <= LastTrail; ++trail) {
            if (trail == 0x7F)
                continue;
            row.append(char(lead)).append(char(trail));
            trails.push_back(trail);
        }
        const auto entry = [&table, lead](int trail) -> Entry& {
            return (*table)[std::size_t((lead - FirstLead) * Trails + trail - FirstTrail)];
        };
        const std::vector<QByteArray> characters = Convert(handler, row);
        if (characters.size() == trails.size()) {
            for (std::size_t k = 0; k < trails.size(); ++k)
                Put(entry(trails[k]), characters[k]);
            continue;
        }
        for (const int trail : trails) {
            const std::vector<QByteArray> one = Convert(handler, QByteArray() + char(lead) + char(trail));
            if (one.size() == 1)
                Put(entry(trail), one.front());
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
    // A byte of ASCII takes one byte of UTF-8, a two-byte code three, written as four (its entry
    // whole): twice the bytes and four more are room enough.
    QByteArray utf8(bytes.size() * 2 + 4, Qt::Uninitialized);
    char* out = utf8.data();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* const end = in + bytes.size();
    while (in < end) {
        const unsigned char* ascii = in;
        while (ascii < end && *ascii < 0x80)
            ++ascii;
        std::memcpy(out, in, std::size_t(ascii - in));
        out += ascii - in;
        in = ascii;
        if (in == end)
            break;
        if (end - in < 2 || in[0] < FirstLead || in[0] > LastLead || in[1] < FirstTrail || in[1] > LastTrail)
            return std::nullopt;
        const Entry entry = table[std::size_t((in[0] - FirstLead) * Trails + in[1] - FirstTrail)];
        if (entry.length == 0)
            return std::nullopt;
        std::memcpy(out, &entry, sizeof entry);
        out += entry.length;
        in += 2;
    }
    utf8.truncate(out - utf8.constData());
    return utf8;
}

} // namespace GbkText
