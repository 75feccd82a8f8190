// The declaration window's file commands: the save with ten attachments of 100 MB against cp of
// the same files, and a save from a slow source against the source's own pace; the load of
// declarations with 10, 100 and 1,000 attachment rows (headless) and with 1,000, 5,000 and 10,000
// rows on a real display with the pointer over the window (the benchmarks named ...OnDisplay, run
// under Xvfb); the saved-file chooser over list files of 1,000 and 100,000 lines against reading
// the file at once and splitting it into lines, as the chooser does.
//
// Besides the benchmarks, one-shot measurements for a fresh process (what a user pays the first
// time), each printed as "<name> <milliseconds>" on one line:
//   bench_forms --first-use=chooser|chooser-shown|chooser-floor|load|save
// and the chooser's memory over a list of 1,000,000 lines (see ChooserMemory):
//   bench_forms --chooser-memory
#include "support/BenchSupport.h"

#include "drafts/DraftsTesting.h"
#include "forms/UnitListFile.h"
#include "forms/UnitMain.h"
#include "drafts/Drafts.h"
#include "platform/Application.h"
#include "platform/ApplicationTesting.h"
#include "storage/AppLocations.h"
#include "storage/AppLocationsTesting.h"
#include "storage/DurableFile.h"
#include "storage/DurableFileTesting.h"
#include "testing/DialogRecorder.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int AttachmentCount = 10;
constexpr qint64 AttachmentSize = 100LL * 1024 * 1024;
const QString Comment = u"加载以前所保存的Quorvel信息"_s;

// The folder for everything a run writes. BENCH_SCRATCH names one that outlives the process, so
// that the one-shot measurements of fresh processes share the attachments made once.
struct ScratchFolder
{
    QString filePath(const QString& name) const { return root + u'/' + name; }
    QString root;
};

const ScratchFolder& Scratch()
{
    static QTemporaryDir temporary;
    static const ScratchFolder folder = [] {
        const QString given = qEnvironmentVariable("BENCH_SCRATCH");
        if (!given.isEmpty() && QDir().mkpath(given))
            return ScratchFolder{given};
        if (!temporary.isValid()) {
            std::fprintf(stderr, "bench: no temporary folder\n");
            std::exit(2);
        }
        return ScratchFolder{temporary.path()};
    }();
    return folder;
}

// An executable folder holding the project's template, as the program finds it beside itself.
QString ExecutableFolderWithTemplate(const QString& name)
{
    const QString folder = Scratch().filePath(name) + u'/';
    QDir().mkpath(folder);
    QFile::remove(folder + u"Quorvel.xml"_s);
    if (!QFile::copy(Bench::ProjectTemplate(), folder + u"Quorvel.xml"_s)) {
        std::fprintf(stderr, "bench: cannot copy the template\n");
        std::exit(2);
    }
    return folder;
}

// Ten files of 100 MB with content that no copy can skip (no runs of zeros to leave as holes).
const QStringList& Attachments()
{
    static QStringList paths;
    if (!paths.isEmpty())
        return paths;
    const QString folder = Scratch().filePath(u"attachments"_s);
    QDir().mkpath(folder);
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator random(20201231);
    random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    for (int i = 0; i < AttachmentCount; ++i) {
        const QString path = folder + u"/附件%1.bin"_s.arg(i);
        if (QFileInfo(path).size() == AttachmentSize) { // made by an earlier process of this run
            paths << path;
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "bench: cannot write %s\n", qPrintable(path));
            std::exit(2);
        }
        for (qint64 written = 0; written < AttachmentSize; written += block.size()) {
            block[0] = char(i); // every file differs
            if (file.write(block) != block.size()) {
                std::fprintf(stderr, "bench: cannot write %s\n", qPrintable(path));
                std::exit(2);
            }
        }
        paths << path;
    }
    ::sync();
    return paths;
}

// Removes what a round wrote and puts it on the disk, so that no round pays for the write-back
// of the one before it.
void Discard(const QString& folder)
{
    QDir(folder).removeRecursively();
    ::sync();
}

// --- save -----------------------------------------------------------------------------------

// A shown window filled in to be saved, one attachment row for each of `sources`. The figures are
// of the window without drafts (bench_drafts measures them); none reach the user's data folder.
TfrmMain* SaveWindow(const QStringList& sources)
{
    Drafts::SetDisabledForTesting(true);
    auto* window = new TfrmMain;
    window->show();
    QCoreApplication::processEvents();
    Bench::FillValidDeclaration(*window);
    window->edtAttach->setText(QFileInfo(sources.at(0)).fileName());
    window->AttachmentPaths() = sources;
    for (int i = 1; i < sources.size(); ++i)
        window->AddAttachmentRow(QFileInfo(sources.at(i)).fileName());
    return window;
}

void BM_Save10x100MB(benchmark::State& state)
{
    const QStringList& sources = Attachments();
    const QString exeFolder = ExecutableFolderWithTemplate(u"save-exe"_s);
    const QString target = Scratch().filePath(u"save-target"_s);
    QDir().mkpath(target);
    AppLocations::SetExecutableFolderForTesting(exeFolder);

    Platform::DialogRecorder dialogs;
    TfrmMain* window = SaveWindow(sources);

    const QDateTime start(QDate(2020, 12, 31), QTime(8, 0, 0));
    int round = 0;
    Platform::SetClockForTesting([&] { return start.addSecs(round); });
    for (auto _ : state) {
        dialogs.answerSave(target + u"/申报.xml"_s);
        dialogs.answerMessage(Platform::MsgResult::Ok);
        window->SaveDeclaration();

        state.PauseTiming();
        const QStringList said = dialogs.messages();
        dialogs.clear();
        // The save made one declaration folder in the chosen directory: the declaration file and
        // a copy of every attachment.
        const QStringList made = QDir(target).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        const QString folder = made.size() == 1 ? target + u'/' + made.first() : QString();
        const bool complete = said.size() == 1 && said.first().startsWith(u"保存成功"_s) &&
                              !folder.isEmpty() &&
                              QDir(folder).entryList(QDir::Files).size() == AttachmentCount + 1;
        for (const QString& name : made)
            QDir(target + u'/' + name).removeRecursively();
        ::sync();
        ++round;
        if (!complete) {
            state.SkipWithError(qPrintable(u"the save did not complete: "_s + said.join(u" | "_s)));
            break;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * AttachmentCount * AttachmentSize);
    Platform::SetClockForTesting({});
    Bench::Dispose(window);
    AppLocations::SetExecutableFolderForTesting({});
}

void BM_Save10x100MB_Floor(benchmark::State& state)
{
    const QStringList& sources = Attachments();
    const QString target = Scratch().filePath(u"cp-target"_s);
    for (auto _ : state) {
        QDir().mkpath(target);
        // The honest floor of a save that reports its files on the disk: cp, then sync.
        QProcess cp;
        cp.start(u"cp"_s, QStringList(sources) << target);
        const bool copied =
            cp.waitForFinished(-1) && cp.exitStatus() == QProcess::NormalExit && cp.exitCode() == 0;
        QProcess sync;
        sync.start(u"sync"_s, QStringList());
        const bool synced = sync.waitForFinished(-1) && sync.exitStatus() == QProcess::NormalExit && sync.exitCode() == 0;
        state.PauseTiming();
        Discard(target);
        if (!copied || !synced) {
            state.SkipWithError("cp or sync failed");
            break;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * AttachmentCount * AttachmentSize);
}


// A save whose source is slow, as a USB stick or a network share gives it: the copy reads at a
// fixed pace (the copier's throttled reader), the save shows its progress and must end within a
// few per cent of the time the source itself needs for its bytes. The floor reads the same bytes
// at the same pace and writes nothing.
constexpr qint64 SlowPace = 40LL * 1024 * 1024; // bytes per second
constexpr int SlowCount = 2;

void BM_SaveSlowSource(benchmark::State& state)
{
    const QStringList sources = Attachments().mid(0, SlowCount);
    const QString exeFolder = ExecutableFolderWithTemplate(u"slow-exe"_s);
    const QString target = Scratch().filePath(u"slow-target"_s);
    QDir().mkpath(target);
    AppLocations::SetExecutableFolderForTesting(exeFolder);

    Platform::DialogRecorder dialogs;
    TfrmMain* window = SaveWindow(sources);

    const QDateTime start(QDate(2020, 12, 31), QTime(9, 0, 0));
    int round = 0;
    Platform::SetClockForTesting([&] { return start.addSecs(round); });
    Storage::SetCopyPaceForTesting(SlowPace);
    for (auto _ : state) {
        dialogs.answerSave(target + u"/申报.xml"_s);
        dialogs.answerMessage(Platform::MsgResult::Ok);
        window->SaveDeclaration();

        state.PauseTiming();
        const QStringList said = dialogs.messages();
        const bool shown = dialogs.progressWindows().size() == 1 && dialogs.progressWindows().first().closed;
        dialogs.clear();
        for (const QString& name : QDir(target).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(target + u'/' + name).removeRecursively();
        ::sync();
        ++round;
        if (said.size() != 1 || !said.first().startsWith(u"保存成功"_s) || !shown) {
            state.SkipWithError(qPrintable(u"the save did not complete with its progress: "_s + said.join(u" | "_s)));
            break;
        }
        state.ResumeTiming();
    }
    Storage::SetCopyPaceForTesting(0);
    state.SetBytesProcessed(state.iterations() * SlowCount * AttachmentSize);
    Platform::SetClockForTesting({});
    Bench::Dispose(window);
    AppLocations::SetExecutableFolderForTesting({});
}

void BM_SaveSlowSource_Floor(benchmark::State& state)
{
    const QStringList sources = Attachments().mid(0, SlowCount);
    QByteArray buffer(2 * 1024 * 1024, Qt::Uninitialized);
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        qint64 read = 0;
        for (const QString& source : sources) {
            QFile file(source);
            if (!file.open(QIODevice::ReadOnly)) {
                state.SkipWithError("cannot read a source");
                return;
            }
            for (qint64 got; (got = file.read(buffer.data(), buffer.size())) > 0;) {
                read += got;
                std::this_thread::sleep_until(began + std::chrono::microseconds(read * 1000000 / SlowPace));
            }
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(state.iterations() * SlowCount * AttachmentSize);
}

// --- load -----------------------------------------------------------------------------------

// A declaration with `rows` attachments, the one line of the saved-files list beside a template in
// a folder of its own (named after `prefix`; returned), and that folder as the program's; drafts off, so
// that the figures are of the window alone (bench_drafts measures them) and nothing reaches the
// user's data folder.
QString ListDeclarationWithRows(const QString& prefix, int rows)
{
    const QString exeFolder = ExecutableFolderWithTemplate(prefix + u"exe-%1"_s.arg(rows));
    const QString declarationFolder = Scratch().filePath(prefix + u"declaration-%1"_s.arg(rows));
    QDir().mkpath(declarationFolder);
    QStringList names;
    for (int i = 0; i < rows; ++i)
        names << u"附件%1.pdf"_s.arg(i);
    const QString declaration = Bench::WriteDeclaration(declarationFolder, names);
    Bench::WriteFile(exeFolder + u"SavePath.txt"_s, declaration.toUtf8() + "\r\n");
    AppLocations::SetExecutableFolderForTesting(exeFolder);
    Drafts::SetDisabledForTesting(true);
    return exeFolder;
}

void BM_LoadAttachmentRows(benchmark::State& state)
{
    const int rows = int(state.range(0));
    ListDeclarationWithRows(u"load-"_s, rows);

    Platform::DialogRecorder dialogs;
    // The command itself and the event-loop pass after it, apart, to show which of them grows.
    double commandSeconds = 0;
    double settleSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* window = new TfrmMain;
        window->show();
        QCoreApplication::processEvents();
        dialogs.answerModal(&Bench::AcceptFirstItem);
        dialogs.answerMessage(Platform::MsgResult::Ok);
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        const bool loaded = window->LoadDeclaration();
        const qint64 command = clock.nsecsElapsed();
        // The rows are laid out and painted once the command returns to the event loop.
        QCoreApplication::processEvents();
        const qint64 settle = clock.nsecsElapsed() - command;

        state.PauseTiming();
        const bool complete = loaded && window->AttachmentRowCount() == rows && dialogs.unexpected().isEmpty();
        const QString said = dialogs.messages().join(u" | "_s);
        dialogs.clear();
        Bench::Dispose(window);
        commandSeconds += double(command) / 1e9;
        settleSeconds += double(settle) / 1e9;
        if (!complete) {
            state.SkipWithError(qPrintable(u"the load did not complete: "_s + said));
            break;
        }
        state.ResumeTiming();
    }
    state.counters["command_s"] = benchmark::Counter(commandSeconds, benchmark::Counter::kAvgIterations);
    state.counters["settle_s"] = benchmark::Counter(settleSeconds, benchmark::Counter::kAvgIterations);
    AppLocations::SetExecutableFolderForTesting({});
}

// One load on a real display, with the pointer over the window, where it is after pressing OK in
// the chooser: Qt then looks for the widget under the pointer whenever a widget is shown, and that
// look and the painting of the rows are what grows with their number. A fresh window is shown,
// painted and has the pointer over it before the clock starts; the clock runs over the command
// and the event-loop pass after it. False, with `error` set, when the load did not complete.
struct DisplayLoad
{
    qint64 commandNs = 0;
    qint64 settleNs = 0;
};

bool LoadOnDisplay(int rows, Platform::DialogRecorder& dialogs, DisplayLoad& took, QString& error)
{
    auto* window = new TfrmMain;
    Bench::FirstPaint painted(window);
    window->show();
    const bool shown = painted.wait(30000) && Bench::PointerOver(window, 5000);
    dialogs.answerModal(&Bench::AcceptFirstItem);
    dialogs.answerMessage(Platform::MsgResult::Ok);
    if (!shown) {
        Bench::Dispose(window);
        error = u"the window was not shown with the pointer over it"_s;
        return false;
    }

    QElapsedTimer clock;
    clock.start();
    const bool loaded = window->LoadDeclaration();
    took.commandNs = clock.nsecsElapsed();
    QCoreApplication::processEvents();
    took.settleNs = clock.nsecsElapsed() - took.commandNs;

    const bool complete = loaded && window->AttachmentRowCount() == rows && dialogs.unexpected().isEmpty();
    error = u"the load did not complete: "_s + dialogs.messages().join(u" | "_s);
    dialogs.clear();
    Bench::Dispose(window);
    return complete;
}

void BM_LoadAttachmentRowsOnDisplay(benchmark::State& state)
{
    if (QGuiApplication::platformName() != u"xcb"_s) {
        state.SkipWithError("needs a display: run with QT_QPA_PLATFORM=xcb under Xvfb");
        return;
    }
    const int rows = int(state.range(0));
    ListDeclarationWithRows(u"display-"_s, rows);

    Platform::DialogRecorder dialogs;
    double commandSeconds = 0;
    double settleSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DisplayLoad took;
        QString error;
        if (!LoadOnDisplay(rows, dialogs, took, error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.SetIterationTime(double(took.commandNs + took.settleNs) / 1e9);
        commandSeconds += double(took.commandNs) / 1e9;
        settleSeconds += double(took.settleNs) / 1e9;
        state.ResumeTiming();
    }
    state.counters["command_s"] = benchmark::Counter(commandSeconds, benchmark::Counter::kAvgIterations);
    state.counters["settle_s"] = benchmark::Counter(settleSeconds, benchmark::Counter::kAvgIterations);
    AppLocations::SetExecutableFolderForTesting({});
}

// --- chooser --------------------------------------------------------------------------------

QString ListFileOf(int lines)
{
    static std::map<int, QString> made;
    if (const auto found = made.find(lines); found != made.end())
        return found->second;
    QByteArray content;
    for (int i = 0; i < lines; ++i) {
        const QByteArray project = u"太湖流域水污染治理项目%1"_s.arg(i).toUtf8();
        content += "/home/申报人/申报文件/" + project + "_" + QByteArray::number(80000 + i % 60000) + "/" +
                   project + "20201231.xml\r\n";
    }
    const QString path = Scratch().filePath(u"SavePath-%1.txt"_s.arg(lines));
    Bench::WriteFile(path, content);
    made.emplace(lines, path);
    return path;
}

void BM_Chooser(benchmark::State& state)
{
    const QString list = ListFileOf(int(state.range(0)));
    Platform::DialogRecorder dialogs;
    for (auto _ : state) {
        dialogs.answerModal(&Bench::AcceptFirstItem);
        QString path = list;
        if (!ChooseSavedFile(Comment, path) || path == list) {
            state.SkipWithError("the chooser returned no line");
            break;
        }
        state.PauseTiming();
        dialogs.clear();
        state.ResumeTiming();
    }
}

// The same with the dialog shown and painted before it is answered, as the user sees it.
void BM_ChooserShown(benchmark::State& state)
{
    const QString list = ListFileOf(int(state.range(0)));
    Platform::DialogRecorder dialogs;
    const auto showThenAccept = [](QDialog& dialog) {
        Bench::FirstPaint painted(&dialog);
        dialog.show();
        if (!painted.wait(30000))
            return int(QDialog::Rejected);
        const int result = Bench::AcceptFirstItem(dialog);
        dialog.hide();
        return result;
    };
    for (auto _ : state) {
        dialogs.answerModal(showThenAccept);
        QString path = list;
        if (!ChooseSavedFile(Comment, path) || path == list) {
            state.SkipWithError("the chooser returned no line");
            break;
        }
        state.PauseTiming();
        dialogs.clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The least the chooser must do: read the file at once, decode it and split it into its lines (at
// CR LF, LF or CR), keeping the non-blank ones.
QStringList ReadAndSplit(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines;
    qsizetype start = 0;
    const auto keep = [&](qsizetype end) {
        for (qsizetype i = start; i < end; ++i) {
            if (text.at(i).unicode() > 32) {
                lines.append(text.mid(start, end - start));
                return;
            }
        }
    };
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c != u'\r' && c != u'\n')
            continue;
        keep(at);
        if (c == u'\r' && at + 1 < text.size() && text.at(at + 1) == u'\n')
            ++at;
        start = at + 1;
    }
    if (start < text.size())
        keep(text.size());
    return lines;
}

void BM_Chooser_Floor(benchmark::State& state)
{
    const QString list = ListFileOf(int(state.range(0)));
    for (auto _ : state) {
        QStringList lines = ReadAndSplit(list);
        if (lines.isEmpty()) {
            state.SkipWithError("cannot read the list file");
            break;
        }
        benchmark::DoNotOptimize(lines);
    }
}

BENCHMARK(BM_Save10x100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Save10x100MB_Floor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SaveSlowSource)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SaveSlowSource_Floor)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_LoadAttachmentRows)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadAttachmentRowsOnDisplay)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_Chooser)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChooserShown)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Chooser_Floor)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- one-shot measurements of a fresh process ------------------------------------------------

double Milliseconds(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// The first chooser of the process over 1,000 lines, answered at once or shown and painted first.
double FirstChooser(bool shown)
{
    const QString list = ListFileOf(1000);
    Platform::DialogRecorder dialogs;
    if (shown) {
        dialogs.answerModal([](QDialog& dialog) {
            Bench::FirstPaint painted(&dialog);
            dialog.show();
            if (!painted.wait(30000))
                return int(QDialog::Rejected);
            const int result = Bench::AcceptFirstItem(dialog);
            dialog.hide();
            return result;
        });
    } else {
        dialogs.answerModal(&Bench::AcceptFirstItem);
    }
    QString path = list;
    QElapsedTimer clock;
    clock.start();
    const bool chosen = ChooseSavedFile(Comment, path);
    const double ms = Milliseconds(clock);
    return chosen && path != list ? ms : -1;
}

double FirstChooserFloor()
{
    const QString list = ListFileOf(1000);
    QElapsedTimer clock;
    clock.start();
    const QStringList lines = ReadAndSplit(list);
    const double ms = Milliseconds(clock);
    return lines.size() == 1000 ? ms : -1;
}

// The first load of the process, in a window that has started and been painted: 100 rows, the
// command and the event-loop pass after it.
double FirstLoad()
{
    const int rows = 100;
    ListDeclarationWithRows(u"first-load-"_s, rows);
    Platform::DialogRecorder dialogs;
    auto* window = new TfrmMain;
    Bench::FirstPaint painted(window);
    window->show();
    painted.wait(30000);
    dialogs.answerModal(&Bench::AcceptFirstItem);
    dialogs.answerMessage(Platform::MsgResult::Ok);
    QElapsedTimer clock;
    clock.start();
    const bool loaded = window->LoadDeclaration();
    QCoreApplication::processEvents();
    const double ms = Milliseconds(clock);
    const bool complete = loaded && window->AttachmentRowCount() == rows && dialogs.unexpected().isEmpty();
    Bench::Dispose(window);
    AppLocations::SetExecutableFolderForTesting({});
    return complete ? ms : -1;
}

// The first save of the process, with the ten attachments of 100 MB, in a started window. Its
// floor is the cp of the benchmarks, itself a fresh process each time.
double FirstSave()
{
    const QStringList& sources = Attachments();
    const QString exeFolder = ExecutableFolderWithTemplate(u"first-save-exe"_s);
    const QString target = Scratch().filePath(u"first-save-target"_s);
    Discard(target);
    QDir().mkpath(target);
    AppLocations::SetExecutableFolderForTesting(exeFolder);
    // The figures are of the window without drafts (bench_drafts measures them); none reach the
    // user's data folder.
    Drafts::SetDisabledForTesting(true);
    Platform::DialogRecorder dialogs;
    auto* window = new TfrmMain;
    window->show();
    QCoreApplication::processEvents();
    Bench::FillValidDeclaration(*window);
    window->edtAttach->setText(QFileInfo(sources.at(0)).fileName());
    window->AttachmentPaths() = sources;
    for (int i = 1; i < sources.size(); ++i)
        window->AddAttachmentRow(QFileInfo(sources.at(i)).fileName());
    dialogs.answerSave(target + u"/申报.xml"_s);
    dialogs.answerMessage(Platform::MsgResult::Ok);
    QElapsedTimer clock;
    clock.start();
    window->SaveDeclaration();
    const double ms = Milliseconds(clock);
    const QStringList said = dialogs.messages();
    const bool complete = said.size() == 1 && said.first().startsWith(u"保存成功"_s);
    Bench::Dispose(window);
    Discard(target);
    AppLocations::SetExecutableFolderForTesting({});
    return complete ? ms : -1;
}

int FirstUse(const QString& what)
{
    const std::map<QString, std::function<double()>> actions{
        {u"chooser"_s, [] { return FirstChooser(false); }},
        {u"chooser-shown"_s, [] { return FirstChooser(true); }},
        {u"chooser-floor"_s, &FirstChooserFloor},
        {u"load"_s, &FirstLoad},
        {u"save"_s, &FirstSave},
    };
    const auto action = actions.find(what);
    if (action == actions.end()) {
        std::fprintf(stderr, "bench: no first-use measurement named %s\n", qPrintable(what));
        return 1;
    }
    const double ms = action->second();
    if (ms < 0) {
        std::fprintf(stderr, "bench: first-use %s did not complete\n", qPrintable(what));
        return 1;
    }
    std::printf("%s %.3f\n", qPrintable(what), ms);
    return 0;
}

// The chooser's memory over a list of 1,000,000 lines, in a started window: the resident size
// before the chooser opens, its peak while it reads the list and shows it, and the resident size
// once it has closed, printed as "chooser-memory <file MiB> <before MiB> <peak MiB> <after MiB>".
int ChooserMemory()
{
    constexpr int Lines = 1000000;
    const QString list = ListFileOf(Lines);
    // The figures are of the window without drafts (bench_drafts measures them); none reach the
    // user's data folder.
    Drafts::SetDisabledForTesting(true);
    Platform::DialogRecorder dialogs;
    auto* window = new TfrmMain;
    window->show();
    QCoreApplication::processEvents();
    const double before = Bench::ResidentMiB();
    Bench::ResetPeakResident();
    dialogs.answerModal([](QDialog& dialog) {
        Bench::FirstPaint painted(&dialog);
        dialog.show();
        painted.wait(60000);
        const int result = Bench::AcceptFirstItem(dialog);
        dialog.hide();
        return result;
    });
    QString path = list;
    const bool chosen = ChooseSavedFile(Comment, path);
    QCoreApplication::processEvents();
    const double peak = Bench::PeakResidentMiB();
    const double after = Bench::ResidentMiB();
    Bench::Dispose(window);
    if (!chosen) {
        std::fprintf(stderr, "bench: the chooser returned no line\n");
        return 1;
    }
    std::printf("chooser-memory %.1f %.1f %.1f %.1f\n", double(QFileInfo(list).size()) / (1024 * 1024), before,
                peak, after);
    return 0;
}

// The offscreen platform says for every window that it cannot pass size hints on; nothing here
// depends on them.
QtMessageHandler PreviousHandler = nullptr;

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(u"propagateSizeHints"_s))
        return;
    if (PreviousHandler)
        PreviousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char** argv)
{
    // Headless unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PreviousHandler = qInstallMessageHandler(QuietHandler);
    Platform::Application app(argc, argv);
    Platform::InstallFontSubstitutes();
    if (argc > 1 && std::strncmp(argv[1], "--first-use=", 12) == 0)
        return FirstUse(QString::fromUtf8(argv[1] + 12));
    if (argc > 1 && std::strcmp(argv[1], "--chooser-memory") == 0)
        return ChooserMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
