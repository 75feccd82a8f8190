// The record store's whole cycle (load, 50 look-ups, 50 new values, save) against libxml2 alone
// parsing and writing the same file, for templates of 50, 1,000 and 10,000 records. The save is
// the window's: the document made into bytes (SaveToBytes), written durably (SaveToFile writes
// those bytes into a durable file).
// The parts of the cycle are measured too, so that a slow cycle shows where its time goes.
#include "record_store/UnitXML.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int LookUps = 50;

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench: no temporary folder\n");
        std::exit(2);
    }
    return dir;
}

QString RecordName(int i)
{
    return u"field"_s + QString::number(i);
}

// A template of `count` records in the declaration layout, indented as the project's is.
QString TemplateOf(int count)
{
    static std::map<int, QString> made;
    if (const auto found = made.find(count); found != made.end())
        return found->second;
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<declaration>\n";
    for (int i = 0; i < count; ++i) {
        xml += "  <record name=\"" + RecordName(i).toUtf8() + "\">\n";
        xml += "    <description>" + u"项目字段说明 %1"_s.arg(i).toUtf8() + "</description>\n";
        xml += (i % 3 == 0) ? QByteArray("    <value/>\n")
                            : "    <value>" + u"已填写的值 %1"_s.arg(i).toUtf8() + "</value>\n";
        xml +=
            (i % 2 == 0) ? QByteArray("    <maxLength/>\n") : QByteArray("    <maxLength>50</maxLength>\n");
        xml += "  </record>\n";
    }
    xml += "</declaration>\n";
    const QString path = Folder().filePath(u"template-%1.xml"_s.arg(count));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml) != xml.size()) {
        std::fprintf(stderr, "bench: cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
    made.emplace(count, path);
    return path;
}

// The names asked for: spread evenly over the records, in capitals half of the time, as the
// window's names differ in case from the template's.
QStringList NamesAskedFor(int count)
{
    QStringList names;
    for (int k = 0; k < LookUps; ++k) {
        const QString name = RecordName(int((qint64(k) * count) / LookUps + (count / LookUps) / 2));
        names << (k % 2 ? name.toUpper() : name);
    }
    return names;
}

void Fail(benchmark::State& state, const QString& why)
{
    state.SkipWithError(why.toUtf8().constData());
}

void BM_StoreCycle(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QString source = TemplateOf(count);
    const QString target = Folder().filePath(u"saved-%1.xml"_s.arg(count));
    const QStringList names = NamesAskedFor(count);
    const QString value = u"新的值"_s;
    // Where the time of a cycle goes, per step (seconds per cycle in the counters).
    double load = 0, lookUps = 0, save = 0, release = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        auto store = std::make_unique<TOperateXML>();
        if (!store->LoadFromFile(source))
            return Fail(state, store->LastError());
        qint64 step = clock.nsecsElapsed();
        load += double(step) / 1e9;
        for (const QString& name : names)
            benchmark::DoNotOptimize(store->GetValue(name));
        for (const QString& name : names)
            store->SetValue(name, value);
        lookUps += double(clock.nsecsElapsed() - step) / 1e9;
        step = clock.nsecsElapsed();
        if (!store->SaveToFile(target))
            return Fail(state, store->LastError());
        save += double(clock.nsecsElapsed() - step) / 1e9;
        step = clock.nsecsElapsed();
        store.reset();
        release += double(clock.nsecsElapsed() - step) / 1e9;
    }
    for (const auto& [name, seconds] :
         {std::pair{"load_s", load}, {"lookups_s", lookUps}, {"save_s", save}, {"release_s", release}})
        state.counters[name] = benchmark::Counter(seconds, benchmark::Counter::kAvgIterations);
}

void BM_StoreCycle_Floor(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QByteArray source = QFile::encodeName(TemplateOf(count));
    const QByteArray target = QFile::encodeName(Folder().filePath(u"floor-%1.xml"_s.arg(count)));
    for (auto _ : state) {
        xmlDoc* doc = xmlReadFile(source.constData(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        if (!doc)
            return Fail(state, u"libxml2 cannot read the template"_s);
        const int written = xmlSaveFormatFileEnc(target.constData(), doc, "UTF-8", 1);
        xmlFreeDoc(doc);
        if (written < 0)
            return Fail(state, u"libxml2 cannot write the file"_s);
    }
}

// The floor with the durability that the store gives its saves: written beside the target, put on
// the disk and renamed over it. The difference to the plain floor is what that guarantee costs.
void BM_StoreCycle_DurableFloor(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QByteArray source = QFile::encodeName(TemplateOf(count));
    const QByteArray target = QFile::encodeName(Folder().filePath(u"durable-%1.xml"_s.arg(count)));
    const QByteArray partial = target + ".part";
    for (auto _ : state) {
        xmlDoc* doc = xmlReadFile(source.constData(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        if (!doc)
            return Fail(state, u"libxml2 cannot read the template"_s);
        xmlChar* memory = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(doc, &memory, &size, "UTF-8", 1);
        xmlFreeDoc(doc);
        const int fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written =
            fd >= 0 && ::write(fd, memory, size_t(size)) == ssize_t(size) && ::fdatasync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        xmlFree(memory);
        if (!written || ::rename(partial.constData(), target.constData()) != 0)
            return Fail(state, u"cannot write the file"_s);
    }
}

// The parts: load alone, and save alone of a loaded store.
void BM_StoreLoad(benchmark::State& state)
{
    const QString source = TemplateOf(int(state.range(0)));
    for (auto _ : state) {
        TOperateXML store;
        if (!store.LoadFromFile(source))
            return Fail(state, store.LastError());
    }
}

void BM_StoreLoad_Floor(benchmark::State& state)
{
    const QByteArray source = QFile::encodeName(TemplateOf(int(state.range(0))));
    for (auto _ : state) {
        xmlDoc* doc = xmlReadFile(source.constData(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        if (!doc)
            return Fail(state, u"libxml2 cannot read the template"_s);
        xmlFreeDoc(doc);
    }
}

// `save` of a template of state.range(0) records into one target, again and again.
template <typename Save> void SaveAgainAndAgain(benchmark::State& state, Save save)
{
    const int count = int(state.range(0));
    TOperateXML store;
    if (!store.LoadFromFile(TemplateOf(count)))
        return Fail(state, store.LastError());
    const QString target = Folder().filePath(u"saved-%1.xml"_s.arg(count));
    for (auto _ : state) {
        if (!save(store, target))
            return Fail(state, store.LastError());
    }
}

void BM_StoreSave(benchmark::State& state)
{
    SaveAgainAndAgain(state, [](TOperateXML& store, const QString& target) { return store.SaveToFile(target); });
}

// The bytes alone, without the file: what the save's own making of the document costs.
void BM_StoreBytes(benchmark::State& state)
{
    SaveAgainAndAgain(state, [](TOperateXML& store, const QString& target) {
        return store.SaveToBytes(target).has_value();
    });
}

void BM_StoreSave_Floor(benchmark::State& state)
{
    const int count = int(state.range(0));
    xmlDoc* doc = xmlReadFile(QFile::encodeName(TemplateOf(count)).constData(), nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (!doc)
        return Fail(state, u"libxml2 cannot read the template"_s);
    const QByteArray target = QFile::encodeName(Folder().filePath(u"floor-%1.xml"_s.arg(count)));
    for (auto _ : state) {
        if (xmlSaveFormatFileEnc(target.constData(), doc, "UTF-8", 1) < 0) {
            Fail(state, u"libxml2 cannot write the file"_s);
            break;
        }
    }
    xmlFreeDoc(doc);
}

void BM_StoreLookUps(benchmark::State& state)
{
    const int count = int(state.range(0));
    TOperateXML store;
    if (!store.LoadFromFile(TemplateOf(count)))
        return Fail(state, store.LastError());
    const QStringList names = NamesAskedFor(count);
    const QString value = u"新的值"_s;
    for (auto _ : state) {
        for (const QString& name : names)
            benchmark::DoNotOptimize(store.GetValue(name));
        for (const QString& name : names)
            store.SetValue(name, value);
    }
}

#define RECORD_COUNTS Arg(50)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)
// The cycle of 10,000 records, the figure with a goal, is measured in many short repetitions of
// three cycles each, interleaved with its floors': the store's cycle ends with a sync, which on a
// disk shared with other programs now and then waits many times as long as it usually does (the
// floor that syncs measured 29 to 73 ms in runs a few minutes apart on a shared machine). In a
// repetition of 0.5 s such a wait weighs on a fifth of the store's figure and on none of the
// floor's; in 31 short ones it weighs on one or two, and the median shows what a cycle usually
// costs. The floors are measured in the same way.
#define CYCLE_OF_10000 Arg(10000)->Iterations(3)->Repetitions(31)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_StoreCycle)->Arg(50)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreCycle)->CYCLE_OF_10000;
BENCHMARK(BM_StoreCycle_Floor)->Arg(50)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreCycle_Floor)->CYCLE_OF_10000;
BENCHMARK(BM_StoreCycle_DurableFloor)->Arg(50)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreCycle_DurableFloor)->CYCLE_OF_10000;
BENCHMARK(BM_StoreLoad)->RECORD_COUNTS;
BENCHMARK(BM_StoreLoad_Floor)->RECORD_COUNTS;
BENCHMARK(BM_StoreSave)->RECORD_COUNTS;
BENCHMARK(BM_StoreSave_Floor)->RECORD_COUNTS;
BENCHMARK(BM_StoreBytes)->RECORD_COUNTS;
BENCHMARK(BM_StoreLookUps)->RECORD_COUNTS;

} // namespace

int main(int argc, char** argv)
{
    xmlInitParser();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    xmlCleanupParser();
    return 0;
}
