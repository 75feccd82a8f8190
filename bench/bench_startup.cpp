// Start-up inside one process, on a real display (Xvfb): from creating the declaration window to
// its first paint, against a bare window with one edit in the same font. Each round creates and
// shows a new window and ends when the event that paints it has been handled.
//
// The rounds after the first find Qt's caches warm. What the first window of a fresh process
// costs is measured apart, once per process, printed as "<name> <milliseconds>":
//   bench_startup --first-use=window|bare
#include "support/BenchSupport.h"

#include "drafts/DraftsTesting.h"
#include "forms/UnitMain.h"
#include "drafts/Drafts.h"
#include "platform/Application.h"
#include "storage/AppLocations.h"
#include "storage/AppLocationsTesting.h"
#include "testing/DialogRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr int PaintTimeoutMs = 30000;

void BM_StartupWindow(benchmark::State& state)
{
    QTemporaryDir folder;
    if (!folder.isValid() || !QFile::copy(Bench::ProjectTemplate(), folder.filePath(u"Quorvel.xml"_s))) {
        state.SkipWithError("cannot prepare the executable folder");
        return;
    }
    AppLocations::SetExecutableFolderForTesting(folder.path() + u'/');
    // The figures are of the window without drafts (bench_drafts measures them); none reach the
    // user's data folder.
    Drafts::SetDisabledForTesting(true);
    Platform::DialogRecorder dialogs; // start-up shows nothing; anything it did show would not block
    for (auto _ : state) {
        auto* window = new TfrmMain;
        Bench::FirstPaint painted(window);
        window->show();
        const bool shown = painted.wait(PaintTimeoutMs);
        state.PauseTiming();
        Bench::Dispose(window);
        if (!shown || !dialogs.requests().isEmpty()) {
            state.SkipWithError(shown ? "start-up showed a dialog" : "the window was not painted");
            break;
        }
        state.ResumeTiming();
    }
    AppLocations::SetExecutableFolderForTesting({});
}

// What any Qt program pays to show a window: one top-level widget with one edit, in the design
// font of the declaration window and at its design size.
QWidget* BareWindow()
{
    auto* window = new QWidget;
    QFont font(u"宋体"_s);
    font.setPixelSize(12);
    window->setFont(font);
    window->resize(947, 556);
    auto* edit = new QLineEdit(window);
    edit->setGeometry(171, 480, 606, 18);
    edit->setText(u"太湖流域水污染治理项目"_s); // drawn, so that the face is loaded as the program loads it
    return window;
}

void BM_StartupWindow_Floor(benchmark::State& state)
{
    for (auto _ : state) {
        QWidget* window = BareWindow();
        Bench::FirstPaint painted(window);
        window->show();
        const bool shown = painted.wait(PaintTimeoutMs);
        state.PauseTiming();
        Bench::Dispose(window);
        if (!shown) {
            state.SkipWithError("the window was not painted");
            break;
        }
        state.ResumeTiming();
    }
}

// The first window of the process, from its creation to its first paint.
int FirstUse(const char* what)
{
    const bool declaration = std::strcmp(what, "window") == 0;
    if (!declaration && std::strcmp(what, "bare") != 0) {
        std::fprintf(stderr, "bench: no first-use measurement named %s\n", what);
        return 1;
    }
    QTemporaryDir folder;
    if (!folder.isValid() || !QFile::copy(Bench::ProjectTemplate(), folder.filePath(u"Quorvel.xml"_s)))
        return 1;
    AppLocations::SetExecutableFolderForTesting(folder.path() + u'/');
    Drafts::SetDisabledForTesting(true);
    QElapsedTimer clock;
    clock.start();
    QWidget* window = declaration ? new TfrmMain : BareWindow();
    Bench::FirstPaint painted(window);
    window->show();
    const bool shown = painted.wait(PaintTimeoutMs);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    Bench::Dispose(window);
    if (!shown)
        return 1;
    std::printf("%s %.3f\n", declaration ? "startup-window" : "startup-bare", ms);
    return 0;
}

BENCHMARK(BM_StartupWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupWindow_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    Platform::Application app(argc, argv);
    Platform::InstallFontSubstitutes();
    if (argc > 1 && std::strncmp(argv[1], "--first-use=", 12) == 0)
        return FirstUse(argv[1] + 12);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
