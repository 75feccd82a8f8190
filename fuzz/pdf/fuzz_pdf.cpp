// Run: fuzz_pdf -max_total_time=300 fuzz/pdf/corpus
// Any bytes as a received PDF: the module reads back the declaration.xml it carries, or says why
// not, and never keeps more of it than the limit it is given.
#include "pdf_data/PdfDataModule.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr qint64 Limit = 1 << 20;
    const PdfData::ModuleTable* table = quorvel_pdf_data();
    const QByteArray pdf = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray xml;
    QByteArray recorded;
    bool found = false;
    QString error;
    const bool read = table->extract(pdf, Limit, xml, recorded, found, error);
    if (read && xml.size() > Limit) {
        std::fprintf(stderr, "fuzz_pdf: %lld bytes kept, more than the limit\n", static_cast<long long>(xml.size()));
        std::abort();
    }
    if (!read && error.isEmpty()) {
        std::fprintf(stderr, "fuzz_pdf: refused without a reason\n");
        std::abort();
    }
    return 0;
}
