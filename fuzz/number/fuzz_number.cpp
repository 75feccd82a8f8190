// Any text through the number reading; whatever reads must come back from the general number text
// with the same value to 15 significant digits, and the fixed formats must read back too.
#include "text_rules/TextRules.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto value = TextRules::TryReadNumber(text);
    if (!value || !std::isfinite(*value))
        return 0;
    const QString general = TextRules::GeneralNumberText(*value);
    const auto back = TextRules::TryReadNumber(general);
    if (!back)
        std::abort();
    const double tolerance = std::fabs(*value) * 1e-14;
    if (std::fabs(*back - *value) > tolerance && !(std::fabs(*value) < 1e-300))
        std::abort();
    if (TextRules::GeneralNumberText(*back) != general)
        std::abort();
    if (std::fabs(*value) < 1e15) {
        if (!TextRules::TryReadNumber(TextRules::FormatFixed2(*value)))
            std::abort();
        const QString hashes = TextRules::FormatHashes(*value);
        if (!hashes.isEmpty() && !TextRules::TryReadNumber(hashes))
            std::abort();
    }
    return 0;
}
