// SplitText on any separator and text: the list is never empty, every entry is trimmed, the result
// says whether an entry is empty, and there is one entry more than the text has separators.
#include "text_rules/TextRules.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t sepLength = data[0] % 4 + 1;
    if (size < 1 + sepLength)
        return 0;
    const auto* chars = reinterpret_cast<const char*>(data);
    const QString separator = QString::fromUtf8(chars + 1, static_cast<qsizetype>(sepLength));
    const QString text = QString::fromUtf8(chars + 1 + sepLength, static_cast<qsizetype>(size - 1 - sepLength));
    if (separator.isEmpty())
        return 0;
    QStringList list{QStringLiteral("stale")};
    const bool ok = TextRules::SplitText(separator, text, list);
    if (list.isEmpty())
        std::abort();
    bool anyEmpty = false;
    for (const QString& entry : list) {
        if (entry != TextRules::Trim(entry))
            std::abort();
        anyEmpty = anyEmpty || entry.isEmpty();
    }
    if (ok == anyEmpty)
        std::abort();
    qsizetype separators = 0;
    for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, at + separator.size()))
        ++separators;
    if (list.size() != separators + 1)
        std::abort();
    return 0;
}
