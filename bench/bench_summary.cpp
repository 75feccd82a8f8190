// The summary table over 1,000 and 10,000 declarations, to XLSX and to CSV, against libxml2 alone
// reading the same files in the same number of threads. The declarations are made from the
// project's template, each in a folder of its own as the save leaves them, with values in every
// field (memos of a few hundred characters, both categories).
//
// `bench_summary --make FOLDER COUNT` only makes such a set, for the peak-memory runs of
// scripts/bench.sh, which measure the program's own `--table` command under /usr/bin/time.
#include "record_store/UnitXML.h"
#include "summary/SummaryTable.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString TemplatePath()
{
    // QUORVEL_SOURCE_DIR has to expand to a string literal, since QStringLiteral builds its string
    // at compile time.
    return QStringLiteral(QUORVEL_SOURCE_DIR) + u"/data/Quorvel.xml"_s;
}

// Ends the process with status 2. std::exit still destroys function-local statics, so the
// temporary folders held by SetOf and OutputFolder are removed on this path too.
[[noreturn]] void Abort(const QString& why)
{
    std::fprintf(stderr, "bench: %s\n", why.toUtf8().constData());
    std::exit(2);
}

// `count` declarations under `folder`, 100 declaration folders to a subfolder.
void MakeSet(const QString& folder, int count)
{
    // One store is filled again for each declaration, so a value stays until it is set again. That
    // is why fields of the other category are set to an empty string below: left out, they would
    // carry over from the declaration before.
    TOperateXML store;
    if (!store.LoadFromFile(TemplatePath()))
        Abort(store.LastError());
    // 25 characters repeated 8 times, a line break and 5 more: 207 characters over two lines.
    const QString memo = u"采用厌氧好氧组合工艺，配套深度处理与污泥处置设施，"_s.repeated(8) + u"\r\n第二段说明"_s;
    for (int i = 0; i < count; ++i) {
        // Even numbers make one category and odd numbers the other, so a set is split in half. The
        // remainders vary the codes: for i = 17, applyTime is 2012, industry "03", drainage "02",
        // itemAreaCity "0503" and itemSort "0206".
        const bool point = i % 2 == 0;
        const auto set = [&](const char16_t* name, const QString& value) { store.SetValue(QString::fromUtf16(name), value); };
        set(u"applyTime", QString::number(2008 + i % 13));
        set(u"itemName", u"太湖流域水环境综合治理项目 %1"_s.arg(i));
        set(u"itemTakeDept", u"某某市环境保护局"_s);
        set(u"artMan", u"张三"_s);
        set(u"itemPrincipal", u"李四"_s);
        set(u"principalTel", u"0510-8%1"_s.arg(i, 7, 10, QChar(u'0')));
        set(u"principalPhone", u"138%1"_s.arg(i, 8, 10, QChar(u'0')));
        set(u"principalEmail", u"p%1@example.cn"_s.arg(i));
        set(u"industry", u"%1"_s.arg(1 + i % 15, 2, 10, QChar(u'0')));
        set(u"drainage", u"%1"_s.arg(1 + i % 4, 2, 10, QChar(u'0')));
        set(u"itemAreaCity", u"%1%2"_s.arg(1 + i % 13, 2, 10, QChar(u'0')).arg(1 + i % 5, 2, 10, QChar(u'0')));
        set(u"itemSort", point ? u"010%1"_s.arg(1 + i % 7) : u"020%1"_s.arg(1 + i % 6));
        set(u"sqType", point ? u"0"_s : u"1"_s);
        set(u"zxType", point ? u"1"_s : u"2"_s);
        set(u"projectReadyDone", QString::number(i % 100));
        set(u"investReadyDone", u"%1.5"_s.arg(i % 100));
        set(u"projectState", u"土建施工阶段"_s);
        set(u"invest", u"%1.50"_s.arg(100 + i));
        set(u"factInvest", QString::number(50 + i));
        set(u"declareBonus", u"80.00"_s);
        set(u"keyTechnic", memo);
        set(u"itemContentSize", memo);
        set(u"itemBegainTime", u"2009-03-01"_s);
        set(u"finishTime", u"2011-12-31"_s);
        set(u"constructDept", u"某某建设工程有限公司"_s);
        // Filled for even declarations and emptied for odd ones; the next loop does the reverse.
        for (const char16_t* name : {u"aftCod", u"cleCod", u"preSo", u"aftSo", u"cleSo", u"preNh", u"aftNh", u"cleNh",
                                     u"pollgovInvest", u"pollselfPrepare", u"PreCod"})
            set(name, point ? u"12.5"_s : QString());
        for (const char16_t* name : {u"protgovInvest", u"bankProvide", u"protselfPrepare"})
            set(name, point ? QString() : u"300"_s);
        set(u"firstPassTime", point ? QString() : u"2008-10-08"_s);
        set(u"researchPassTime", point ? QString() : u"2008-05-20"_s);
        set(u"otherBenefit", point ? memo : QString());
        set(u"itemBackground", point ? QString() : memo);
        set(u"envBenefit", point ? QString() : memo);
        set(u"licenceId", u"3202000000%1"_s.arg(i, 5, 10, QChar(u'0')));
        set(u"attach", u"方案.doc;批文.pdf;环评.pdf"_s);
        // For i = 12345 this gives /123/项目12345_20240101120000 under the folder. The arg calls
        // bind to the literal alone, so a percent sign in `folder` is left as it is.
        const QString declaration =
            folder + u"/%1/项目%2_20240101120000"_s.arg(i / 100, 3, 10, QChar(u'0')).arg(i, 5, 10, QChar(u'0'));
        if (!QDir().mkpath(declaration) || !store.SaveToFile(declaration + u"/declaration.xml"_s))
            Abort(u"cannot write a declaration under "_s + declaration + u": "_s + store.LastError());
    }
}

// One set of each size for the whole run.
const QString& SetOf(int count)
{
    // Static, because the library may call a benchmark function several times, and the XLSX, CSV
    // and floor runs all read the same set.
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    if (!dir.isValid())
        Abort(u"no temporary folder"_s);
    if (const auto found = made.find(count); found != made.end())
        return found->second;
    const QString folder = dir.filePath(u"set-%1"_s.arg(count));
    MakeSet(folder, count);
    // The reference stays valid when another size is added later, as inserting into a std::map
    // does not move its elements.
    return made.emplace(count, folder).first->second;
}

// Kept apart from the sets, so that a written table never lies among the files being read.
QTemporaryDir& OutputFolder()
{
    static QTemporaryDir dir;
    return dir;
}

int Threads()
{
    // hardware_concurrency may return 0 when the number is not known; one thread is used then.
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

void BM_SummaryTable(benchmark::State& state, const char* suffix)
{
    Summary::Options options;
    // The set is made here, before the timed loop, so its cost stays out of the figure.
    options.paths = {SetOf(int(state.range(0)))};
    options.templatePath = TemplatePath();
    // The suffix is all that differs between the two captures, so the table's format follows from
    // the output name.
    options.output = OutputFolder().filePath(u"table."_s + QString::fromLatin1(suffix));
    options.threads = Threads();
    for (auto _ : state) {
        const Summary::Outcome outcome = Summary::ExportTable(options);
        // The count is checked as well, since a run that left declarations out would pass for a
        // faster one.
        if (!outcome.written || outcome.read != state.range(0))
            return state.SkipWithError(outcome.error.toUtf8().constData());
    }
    state.counters["threads"] = options.threads;
}

// The same files, found by walking the folders as the export does, parsed by libxml2 into a tree
// and freed, in the same number of threads.
void BM_SummaryTable_Floor(benchmark::State& state)
{
    const QString folder = SetOf(int(state.range(0)));
    const int threads = Threads();
    for (auto _ : state) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(QFile::encodeName(folder).toStdString())) {
            if (entry.is_regular_file() && entry.path().extension() == ".xml")
                files.push_back(entry.path().native());
        }
        // The threads share one index. Each next++ hands out a different file, and a thread stops
        // once it draws a number past the end, so a slow file holds up only its own thread.
        std::atomic<std::size_t> next{0};
        std::atomic<int> failed{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                for (std::size_t i; (i = next++) < files.size();) {
                    xmlDoc* doc = xmlReadFile(files[i].c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
                    if (!doc)
                        ++failed;
                    // xmlFreeDoc accepts null, so a failed parse needs no branch of its own.
                    xmlFreeDoc(doc);
                }
            });
        }
        // The threads hold references to files, next and failed, so all must be joined before
        // `failed` is judged and these go out of scope.
        for (std::thread& thread : pool)
            thread.join();
        if (failed)
            return state.SkipWithError("libxml2 cannot read a declaration");
    }
    state.counters["threads"] = threads;
}

// Real time is used because the work is spread over several threads, while the default CPU time
// counts the main thread only.
BENCHMARK_CAPTURE(BM_SummaryTable, xlsx, "xlsx")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SummaryTable, csv, "csv")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SummaryTable_Floor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Handled before the benchmark library sees the arguments, as it would report --make as
    // unrecognized. MakeSet exits by itself on failure, so 0 means that the whole set was written.
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        MakeSet(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    // libxml2 is initialized on the main thread, before the floor's threads parse at the same
    // time.
    xmlInitParser();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
