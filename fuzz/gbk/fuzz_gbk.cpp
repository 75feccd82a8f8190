// The GBK length of any text: at least one byte per character, at most two, and GbkLeft gives the
// longest prefix within a byte count without splitting a character.
#include "text_rules/TextRules.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int limit = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const int length = TextRules::GbkLength(text);
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++characters;
    }
    if (length < characters || length > 2 * text.size())
        std::abort();
    const QString left = TextRules::GbkLeft(text, limit);
    if (!text.startsWith(left) || TextRules::GbkLength(left) > limit)
        std::abort();
    if (left.size() < text.size()) {
        if (left.size() > 0 && left.back().isHighSurrogate())
            std::abort();
        qsizetype next = left.size() + 1;
        if (text.at(left.size()).isHighSurrogate() && next < text.size() && text.at(next).isLowSurrogate())
            ++next;
        if (TextRules::GbkLength(text.left(next)) <= limit)
            std::abort();
    }
    return 0;
}
