// Drafts of a program killed at random instants while typing goes on. The helper types into the
// window without end and says which marker its last completed draft write held; this test kills
// it with SIGKILL at a random instant, then checks what the next start finds: no draft or one
// whole draft with the window's state written with it, that can be restored, never older than the
// last completed write.
// The next run restores it and types on from there.
// QUORVEL_DRAFT_KILLS sets the number of kills (default 20; the full run takes 200).
#include "drafts/Drafts.h"
#include "record_store/UnitXML.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

const QString Helper = QStringLiteral(ROBUSTNESS_HELPER);

int Setting(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

long long MarkerOf(const QString& text)
{
    if (!text.startsWith(u"标记 "_s))
        return -1;
    bool ok = false;
    const long long n = text.mid(3).section(u'\n', 0, 0).toLongLong(&ok);
    return ok ? n : -1;
}

} // namespace

class TestKilledDrafts : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileTyping_draftWholeAndRecent();
};

void TestKilledDrafts::killedWhileTyping_draftWholeAndRecent()
{
    const int kills = Setting("QUORVEL_DRAFT_KILLS", 20);
    QTemporaryDir root;
    const QString exe = root.filePath(u"exe"_s);
    // The helper's drafts, in the data folder it is given, under its program's name.
    const QString data = root.filePath(u"data"_s);
    const QString drafts = data + u'/' + QFileInfo(Helper).fileName() + u"/drafts"_s;
    QVERIFY(QDir().mkpath(exe));
    QVERIFY(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml"), exe + u"/Quorvel.xml"_s));

    QRandomGenerator random(20240305);
    long long lastDrafted = -1; // the marker of the last completed draft write before a kill
    bool draftLeft = false;     // the last kill left a draft
    int found = 0;
    int restored = 0;
    QElapsedTimer total;
    total.start();
    for (int kill = 0; kill < kills; ++kill) {
        QProcess helper;
        helper.setProgram(Helper);
        helper.setArguments({u"type"_s, exe, data});
        helper.setStandardErrorFile(QProcess::nullDevice());
        helper.start();
        QVERIFY(helper.waitForStarted(10000));
        QByteArray out;
        while (!out.contains("restored ") && !out.contains("fresh")) {
            QVERIFY2(helper.waitForReadyRead(20000), out.constData());
            out += helper.readAllStandardOutput();
        }
        // A draft left by the last kill is offered, and restored.
        QVERIFY2(out.contains("restored ") == draftLeft, out.constData());
        // Killed at any instant: during a draft write, between two, or before the first.
        QTest::qWait(int(random.bounded(2600)));
        ::kill(pid_t(helper.processId()), SIGKILL);
        helper.waitForFinished(10000);
        out += helper.readAllStandardOutput();

        const QList<QByteArray> lines = out.split('\n');
        for (const QByteArray& line : lines) {
            QVERIFY2(!line.startsWith("message="), line.constData()); // no draft reported unrestorable
            if (line.startsWith("restored ")) {
                ++restored;
                QCOMPARE(line.mid(9).toLongLong(), lastDrafted); // the draft the last kill left
            }
        }
        for (const QByteArray& line : lines) {
            if (line.startsWith("drafted "))
                lastDrafted = std::max(lastDrafted, line.mid(8).toLongLong());
        }

        // What the next start finds.
        const QStringList names = QDir(drafts).entryList({u"*.xml"_s}, QDir::Files);
        QVERIFY2(names.size() <= 1, qPrintable(names.join(u' ')));
        QVERIFY(QDir(drafts).entryList({u"*.unrestorable"_s}, QDir::Files).isEmpty());
        draftLeft = !names.isEmpty();
        if (names.isEmpty()) {
            QCOMPARE(lastDrafted, -1LL); // killed before the first draft of all
            continue;
        }
        ++found;
        const Result<Drafts::Draft> read = Drafts::ReadDraft(drafts + u'/' + names.first());
        QVERIFY2(read, qPrintable(read ? QString() : read.problem().message));
        TOperateXML draft;
        QVERIFY2(draft.LoadFromBytes(read->document, names.first()), qPrintable(draft.LastError()));
        QCOMPARE(Drafts::Unrestorable(draft), QString());
        const long long marker = MarkerOf(draft.GetValue(u"keyTechnic"_s));
        QVERIFY2(marker >= lastDrafted, qPrintable(u"draft %1, last completed write %2"_s.arg(marker).arg(lastDrafted)));
        lastDrafted = marker;
    }
    qInfo("%d kills in %lld s: %d starts found a draft, %d restored one; last marker %lld", kills,
          total.elapsed() / 1000, found, restored, lastDrafted);
}

QTEST_GUILESS_MAIN(TestKilledDrafts)
#include "test_killed_drafts.moc"
