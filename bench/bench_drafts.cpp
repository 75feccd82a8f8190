// Drafts: what keeping a draft costs the window while the user types, against a save of the same
// declaration without attachments. A plain program (no Google Benchmark): the draft is written from
// the window's own timer and on the draft's own thread, so the figures are taken from the event loop
// as typing goes on: every keystroke and every event-loop pass in between, with drafts on (on the
// disk as it is, and with every flush 100 ms slower, as on a disk busy with a large copy) and off.
//   bench_drafts [seconds of typing per run, default 12]
#include "support/BenchSupport.h"

#include "drafts/Drafts.h"
#include "drafts/DraftsTesting.h"
#include "forms/UnitMain.h"
#include "platform/Application.h"
#include "storage/AppLocations.h"
#include "storage/AppLocationsTesting.h"
#include "storage/DurableFile.h"
#include "storage/DurableFileTesting.h"
#include "testing/DialogRecorder.h"
#include "testing/UserDataFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Figures
{
    std::vector<double> keys;   // ms per keystroke: the key and the events it causes
    std::vector<double> passes; // ms of every event-loop pass between the keys
    int drafts = 0;             // drafts that reached the disk meanwhile
};

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5)));
}

void FillFull(TfrmMain& w)
{
    Bench::FillValidDeclaration(w);
    // Memos at their limits: 1,000 Chinese characters are 2,000 bytes.
    const QString memo = QString(499, u'字') + u'\n' + QString(500, u'文');
    for (auto* control : {w.meKeyTechnic, w.meItemContentSize, w.meItemBackground})
        control->setText(memo);
    w.HJXYEdt->setText(QString(500, u'效'));
}

// Types for `seconds` at 20 keys a second into the project name; each key is pressed, then the
// events it causes are handled, then the event loop runs for the rest of the key's 50 ms (a draft
// falls due in it every two seconds).
Figures Type(TfrmMain& w, const QString& drafts, int seconds)
{
    Figures figures;
    const auto newestDraft = [&drafts] {
        QDateTime written;
        for (const QFileInfo& info : QDir(drafts).entryInfoList({u"*.xml"_s}, QDir::Files))
            written = std::max(written, info.lastModified());
        return written;
    };
    QElapsedTimer clock;
    clock.start();
    QDateTime lastDraft = newestDraft();
    int n = 0;
    while (clock.elapsed() < seconds * 1000LL) {
        w.edtItemName->setFocus();
        QElapsedTimer slot;
        slot.start();
        QTest::keyClick(w.edtItemName, char('a' + n++ % 26));
        if (w.edtItemName->text().size() > 40)
            w.edtItemName->setText(u"太湖"_s);
        QCoreApplication::processEvents();
        figures.keys.push_back(slot.nsecsElapsed() / 1e6);
        // The rest of the key's 50 ms: the event loop runs, and a draft write falls due in it.
        while (slot.elapsed() < 50) {
            QElapsedTimer pass;
            pass.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            figures.passes.push_back(pass.nsecsElapsed() / 1e6);
            if (const QDateTime written = newestDraft(); written != lastDraft) {
                ++figures.drafts;
                lastDraft = written;
            }
            QThread::usleep(500);
        }
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Platform::Application app(argc, argv);
    const int seconds = argc > 1 ? std::max(3, atoi(argv[1])) : 12;
    QTemporaryDir dir;
    const QString exe = dir.path() + u"/exe/"_s;
    const UserDataFolder userData(dir.path() + u"/data"_s);
    const QString drafts = Drafts::Folder();
    QDir().mkpath(exe);
    QFile::copy(Bench::ProjectTemplate(), exe + u"Quorvel.xml"_s);
    AppLocations::SetExecutableFolderForTesting(exe);
    Platform::DialogRecorder dialogs;

    // A save of the full declaration without attachments, median of 30.
    std::vector<double> saves;
    {
        auto* w = new TfrmMain;
        w->show();
        FillFull(*w);
        for (int i = 0; i < 30; ++i) {
            const QString target = dir.path() + u"/saved"_s + QString::number(i);
            QDir().mkpath(target);
            dialogs.answerSave(target + u"/申报.xml"_s);
            dialogs.answerMessage(Platform::MsgResult::Ok);
            QElapsedTimer timer;
            timer.start();
            w->SaveDeclaration();
            saves.push_back(timer.nsecsElapsed() / 1e6);
        }
        delete w;
    }

    const auto typeWithDrafts = [&](int slowerFlushMs) {
        Storage::SetSyncDelayForTesting(slowerFlushMs);
        auto* w = new TfrmMain;
        w->show();
        FillFull(*w);
        QTest::qWait(2100 + slowerFlushMs);
        const Figures figures = Type(*w, drafts, seconds);
        delete w;
        Storage::SetSyncDelayForTesting(0);
        return figures;
    };
    const Figures on = typeWithDrafts(0);
    const Figures slow = typeWithDrafts(100);
    Figures off;
    {
        Drafts::SetDisabledForTesting(true);
        auto* w = new TfrmMain;
        w->show();
        FillFull(*w);
        off = Type(*w, drafts, seconds);
        delete w;
        Drafts::SetDisabledForTesting(false);
    }
    const std::size_t draftBytes = [&] {
        std::size_t size = 0;
        for (const QFileInfo& info : QDir(drafts).entryInfoList({u"*.xml"_s}, QDir::Files))
            size = std::max<std::size_t>(size, info.size());
        return size;
    }();

    std::printf("save without attachments, median of %zu: %.2f ms\n", saves.size(), Percentile(saves, 0.5));
    std::printf("draft: %zu bytes; written while typing: %d with drafts on, %d with slower flushes\n", draftBytes,
                on.drafts, slow.drafts);
    const auto row = [](const char* what, const Figures& figures) {
        std::printf("%-36s keys: median %.3f, p99 %.3f, max %.3f ms (%zu); passes: median %.3f, p99 %.3f, "
                    "max %.3f ms (%zu)\n",
                    what, Percentile(figures.keys, 0.5), Percentile(figures.keys, 0.99), Percentile(figures.keys, 1),
                    figures.keys.size(), Percentile(figures.passes, 0.5), Percentile(figures.passes, 0.99),
                    Percentile(figures.passes, 1), figures.passes.size());
    };
    row("drafts on:", on);
    row("drafts on, each flush 100 ms slower:", slow);
    row("drafts off:", off);
    AppLocations::SetExecutableFolderForTesting({});
    return 0;
}
