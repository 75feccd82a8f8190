// Run: fuzz_store -max_total_time=300 fuzz/store/corpus
#include "record_store/UnitXML.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// Writes the broken rule to standard error and aborts, which libFuzzer reports as a finding for
// the current input.
[[noreturn]] void fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "fuzz_store: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

// A value as the window could hand it over: text from the input, without the characters that
// the store refuses to save.
QString storableText(const uint8_t* data, size_t size)
{
    // At most 80 bytes are taken. A cut in the middle of a multi-byte character decodes to U+FFFD,
    // which the filter below keeps.
    const QString raw =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(std::min<size_t>(size, 80)));
    QString text;
    // Walks whole code points rather than UTF-16 units, so a character beyond U+FFFF is kept as
    // its pair.
    for (const char32_t c : raw.toUcs4()) {
        if (c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c < 0xFFFE) ||
            c >= 0x10000)
            text += QString::fromUcs4(&c, 1);
    }
    return text;
}

} // namespace

// Takes the bytes through a full round trip: input file, load, one changed value, save, load into
// a second store, compare.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    const QString input = folder.filePath(u"input.xml"_s);
    const QString output = folder.filePath(u"output.xml"_s);
    // The folder lives for the whole run, so an output left by an earlier input would spoil the
    // test below that a refused save wrote no file.
    QFile::remove(output);
    {
        // The block closes the file, so its buffered bytes are on disk before the store opens it.
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            fail("cannot write the input file");
    }

    TOperateXML store;
    if (!store.LoadFromFile(input)) {
        if (store.LastError().isEmpty())
            fail("a failed load left no reason");
        if (store.HasDocument() || store.Records().Count() != 0)
            fail("a failed load changed a new store");
        return 0;
    }
    if (store.Records().Count() > 0)
        store.SetValue(store.Records().Items(0).Name, storableText(data, size));

    if (!store.SaveToFile(output)) {
        // The one refusal that a loaded document may meet: an encoding that cannot be written back.
        if (store.LastError().contains(u"无法读回"_s) && !QFile::exists(output))
            return 0;
        fail("a loaded document did not save:", store.LastError());
    }
    // A second store, so that the comparison sees only what reached the file.
    TOperateXML again;
    if (!again.LoadFromFile(output))
        fail("a saved document did not load:", again.LastError());

    // Compared first, because the loop uses one index for both stores.
    if (again.Records().Count() != store.Records().Count())
        fail("the number of records changed");
    // Matching is by position, so a changed order of records is reported too.
    for (int i = 0; i < store.Records().Count(); ++i) {
        const TXMLRecord& a = store.Records().Items(i);
        const TXMLRecord& b = again.Records().Items(i);
        if (a.Name != b.Name)
            fail("a name changed:", a.Name + u" -> "_s + b.Name);
        if (a.Value != b.Value)
            fail("a value changed:", a.Value + u" -> "_s + b.Value);
        if (a.LengthLimit != b.LengthLimit)
            fail("a length limit changed:", a.Name);
        if (a.Description != b.Description)
            fail("a description changed:", a.Description + u" -> "_s + b.Description);
    }
    return 0;
}
