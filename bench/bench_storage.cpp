// Remembering a saved path in a long list of saved declarations (1,000 and 1,000,000 lines):
// a path not listed yet (appended in place) and one listed already (nothing written), against a
// floor that only reads the list once at a time, as the comparison must. The peak memory the
// first remember adds is reported as a counter (KiB).
#include "storage/SavedFileList.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench: no temporary folder\n");
        std::exit(2);
    }
    return dir;
}

QByteArray LineOf(int i)
{
    const QByteArray project = u"太湖流域水污染治理项目%1"_s.arg(i).toUtf8();
    return "/home/申报人/申报文件/" + project + "_" + QByteArray::number(80000 + i % 60000) + "/" + project +
           "20201231.xml";
}

// A list of `lines` lines, written in pieces so that making it costs no memory of its own.
QString ListOf(int lines)
{
    static std::map<int, QString> made;
    if (const auto found = made.find(lines); found != made.end())
        return found->second;
    const QString path = Folder().filePath(u"SavePath-%1.txt"_s.arg(lines));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "bench: cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
    QByteArray block;
    for (int i = 0; i < lines; ++i) {
        block += LineOf(i) + "\r\n";
        if (block.size() > (1 << 20) || i == lines - 1) {
            file.write(block);
            block.clear();
        }
    }
    made.emplace(lines, path);
    return path;
}

long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A new path each time: each remember appends one line (the list grows by it).
void BM_RememberNewPath(benchmark::State& state)
{
    const Storage::SavedFileList list(ListOf(int(state.range(0))));
    static int next = 0; // the benchmark runs this function more than once over the same list
    const long before = PeakRssKiB();
    for (auto _ : state) {
        const QString path = u"/home/申报人/新的申报/%1.xml"_s.arg(next++);
        if (list.remember(path).outcome != Storage::SavedFileList::Remembered::Outcome::Appended) {
            state.SkipWithError("the path was not appended");
            break;
        }
    }
    state.counters["peak_growth_KiB"] = double(PeakRssKiB() - before);
}

// The last line of the list again: found at the end of the read, nothing written.
void BM_RememberListedPath(benchmark::State& state)
{
    const int lines = int(state.range(0));
    const Storage::SavedFileList list(ListOf(lines));
    const QString path = QString::fromUtf8(LineOf(lines - 1));
    const long before = PeakRssKiB();
    for (auto _ : state) {
        const auto remembered = list.remember(path);
        if (remembered.outcome == Storage::SavedFileList::Remembered::Outcome::Failed) {
            state.SkipWithError(qPrintable(remembered.message));
            break;
        }
    }
    state.counters["peak_growth_KiB"] = double(PeakRssKiB() - before);
}

// The least a remember can do: read the list once, in pieces.
void BM_Remember_Floor(benchmark::State& state)
{
    const QString path = ListOf(int(state.range(0)));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            state.SkipWithError("cannot open the list");
            break;
        }
        qint64 total = 0;
        for (qint64 got; (got = file.read(buffer.data(), buffer.size())) > 0;)
            total += got;
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_RememberNewPath)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RememberListedPath)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Remember_Floor)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
