// A save killed at random instants. The helper process fills a declaration, attaches large files
// and saves beside an earlier declaration of the same project (the clock is fixed, so every save
// asks for the same folder name and takes the next free one); this test kills it with SIGKILL while
// it works and checks, after each kill, that what a user trusts the program with is whole: the
// earlier declaration and its copies are untouched, a new folder is there whole or not at all,
// SavePath.txt is the earlier list or the earlier list with the new path, never a part, and what a
// killed save left behind is gone once another save has written into the same directory.
#include "support/Robust.h"

#include "record_store/UnitXML.h"
#include "storage/DurableFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The list's lock files as they stand, with what each names and whether that program runs: what a
// save that could not take the lock saw.
QByteArray LockState(const QString& folder)
{
    QByteArray state = "\nlock files:";
    const QDateTime now = QDateTime::currentDateTime();
    for (const QFileInfo& info : QDir(folder).entryInfoList({u"SavePath.txt.lock*"_s}, QDir::Files | QDir::Hidden)) {
        QFile file(info.filePath());
        const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
        const QByteArray pid = content.left(content.indexOf('\n'));
        const QByteArray running = QFileInfo(u"/proc/"_s + QString::fromLatin1(pid) + u"/exe"_s).symLinkTarget().toUtf8();
        state += "\n  " + info.fileName().toUtf8() + ", " + QByteArray::number(info.lastModified().msecsTo(now)) +
                 " ms old: " + content.simplified() + " (process " + pid + ": " +
                 (running.isEmpty() ? QByteArray("not running") : running) + ")";
    }
    return state;
}

const QString Helper = QStringLiteral(ROBUSTNESS_HELPER);
const QString FolderName = Robust::ProjectName + u"_20240305_153045"_s; // the fixed clock's date and time
const QString FileName = Robust::ProjectName + u"20240305.xml"_s;
constexpr qint64 AttachmentBytes = 16 * 1024 * 1024;
constexpr int AttachmentCount = 3;

int Setting(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

QByteArray Sha1(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result();
}

// Every record but keyTechnic, which carries the save's marker.
QStringList RecordsBesideMarker(const TOperateXML& store)
{
    QStringList lines;
    for (int i = 0; i < store.Records().Count(); ++i) {
        const TXMLRecord& r = store.Records().Items(i);
        if (r.Name != u"keyTechnic")
            lines << r.Name + u'=' + r.Value;
    }
    return lines;
}

} // namespace

class TestKilledSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedSaveLosesNothing();

private:
    // Starts a save marked `marker` into `target`; returns once the helper is about to save.
    bool startSave(QProcess& process, const QString& target, const QString& marker);
    QString declarationIn(const QString& target) const
    {
        return target + u'/' + FolderName + u'/' + FileName;
    }

    QTemporaryDir m_root;
    QString m_exe;
    QStringList m_attachments;
    QMap<QString, QByteArray> m_attachmentHashes; // by bare name
    QStringList m_reference;                      // the records of a whole save, beside the marker
    qint64 m_saveMilliseconds = 0;
};

bool TestKilledSave::startSave(QProcess& process, const QString& target, const QString& marker)
{
    process.setProgram(Helper);
    process.setArguments(QStringList{u"save"_s, m_exe, target, marker} + m_attachments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(10000))
        return false;
    QByteArray out;
    while (!out.contains("ready\n")) {
        if (!process.waitForReadyRead(20000))
            return false;
        out += process.readAllStandardOutput();
    }
    return true;
}

void TestKilledSave::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_exe = m_root.filePath(u"exe"_s);
    QVERIFY(QDir().mkpath(m_exe));
    QVERIFY(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml"), m_exe + u"/Quorvel.xml"_s));

    // Large attachments with content that differs everywhere, so that a torn copy shows.
    QRandomGenerator bytes(7);
    for (int i = 0; i < AttachmentCount; ++i) {
        const QString name = u"图纸%1.bin"_s.arg(i + 1);
        const QString path = m_root.filePath(name);
        QByteArray content(AttachmentBytes, Qt::Uninitialized);
        bytes.fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
        QVERIFY(Robust::WriteAll(path, content));
        m_attachments << path;
        m_attachmentHashes.insert(name, Sha1(path));
    }

    // The earlier declaration that every killed save goes beside, and a second save beside it,
    // whose time spans the kill instants; the second goes again.
    const QString target = m_root.filePath(u"target"_s);
    QVERIFY(QDir().mkpath(target));
    for (const QString& marker : {u"gen-0"_s, u"gen-timing"_s}) {
        QProcess process;
        QVERIFY(startSave(process, target, marker));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(process.waitForFinished(60000));
        m_saveMilliseconds = timer.elapsed();
        const QByteArray out = process.readAllStandardOutput();
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(out.contains("message=保存成功"), out.constData());
    }

    QVERIFY(QDir(target + u'/' + FolderName + u"_2"_s).removeRecursively());
    QVERIFY(Robust::WriteAll(m_exe + u"/SavePath.txt"_s, declarationIn(target).toUtf8() + "\r\n"));
    TOperateXML store;
    QVERIFY2(store.LoadFromFile(declarationIn(target)), qPrintable(store.LastError()));
    QCOMPARE(store.GetValue(u"keyTechnic"_s), u"gen-0"_s);
    m_reference = RecordsBesideMarker(store);
    qInfo("one whole save takes %lld ms", m_saveMilliseconds);
}

void TestKilledSave::killedSaveLosesNothing()
{
#if defined(__SANITIZE_ADDRESS__)
    const int kills = Setting("ROBUSTNESS_KILLS", 40); // each start of the helper takes longer
#else
    const int kills = Setting("ROBUSTNESS_KILLS", 200);
#endif
    const quint32 seed = quint32(Setting("ROBUSTNESS_SEED", 20240305));
    QRandomGenerator random(seed);
    // Kill instants spread over the whole save and a little beyond, so that every step is hit. The
    // save measured once may have run on a busier or a quieter machine than the saves below (the
    // other tests come and go): the window follows what the kills find, half as wide after a save
    // that ended before its kill, a tenth wider after one killed before its folder was there.
    const qint64 saveMs = Setting("ROBUSTNESS_SAVE_MS", int(m_saveMilliseconds)); // to try a busy start
    const qint64 measured = std::max<qint64>(saveMs * 1300, 20000); // microseconds
    qint64 window = measured;

    const QString target = m_root.filePath(u"target"_s);
    const QString earlier = declarationIn(target);
    const QString earlierFolder = QFileInfo(earlier).path();
    QByteArray list = earlier.toUtf8() + "\r\n";
    QCOMPARE(Robust::ReadAll(m_exe + u"/SavePath.txt"_s), list);
    const auto folders = [&target] {
        QStringList names = QDir(target).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        names.removeIf([](const QString& name) { return Storage::IsTemporaryName(name); });
        return names;
    };
    const QStringList foldersBefore = folders();

    int completed = 0, keptOld = 0, wroteNew = 0, staleSeen = 0;
    QSet<QString> litter; // leftovers beside the executable, under names of their own
    QElapsedTimer total;
    total.start();
    for (int i = 1; i <= kills; ++i) {
        const QString marker = u"gen-%1"_s.arg(i);
        QProcess process;
        QVERIFY2(startSave(process, target, marker),
                 qPrintable(u"kill %1: the helper did not start"_s.arg(i)));
        const qint64 delay = qint64(random.bounded(quint32(window)));
        std::this_thread::sleep_for(std::chrono::microseconds(delay)); // the instant of the kill is the point
        ::kill(pid_t(process.processId()), SIGKILL);
        QVERIFY(process.waitForFinished(20000));
        if (process.exitStatus() == QProcess::NormalExit) {
            ++completed;
            window = std::max<qint64>(window / 2, 20000);
        }

        const QString at = u"kill %1 after %2 us: "_s.arg(i).arg(delay);

        // The earlier declaration stands as it was.
        {
            TOperateXML store;
            QVERIFY2(store.LoadFromFile(earlier), qPrintable(at + store.LastError()));
            QVERIFY2(store.GetValue(u"keyTechnic"_s) == u"gen-0"_s, qPrintable(at + u"the earlier declaration changed"_s));
            for (auto it = m_attachmentHashes.cbegin(); it != m_attachmentHashes.cend(); ++it)
                QVERIFY2(QFileInfo(earlierFolder + u'/' + it.key()).size() == AttachmentBytes,
                         qPrintable(at + it.key() + u" of the earlier declaration changed"_s));
        }

        // A new folder is whole or not there: its declaration holds this save's marker, every copy
        // is whole, and nothing else stands in it.
        QStringList added = folders();
        for (const QString& name : foldersBefore)
            added.removeAll(name);
        QVERIFY2(added.size() <= 1, qPrintable(at + added.join(u", "_s)));
        QString declaration;
        if (added.isEmpty()) {
            ++keptOld;
            window = std::min(window * 11 / 10, measured * 2);
        } else {
            ++wroteNew;
            QCOMPARE(added.first(), FolderName + u"_2"_s);
            const QString folder = target + u'/' + added.first();
            declaration = folder + u'/' + FileName;
            TOperateXML store;
            QVERIFY2(store.LoadFromFile(declaration), qPrintable(at + store.LastError()));
            QVERIFY2(store.GetValue(u"keyTechnic"_s) == marker, qPrintable(at + u"the new declaration is not this save's"_s));
            QCOMPARE(RecordsBesideMarker(store), m_reference);
            QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
            present.removeAll(FileName);
            present.sort();
            QStringList wanted = m_attachmentHashes.keys();
            wanted.sort();
            QVERIFY2(present == wanted, qPrintable(at + present.join(u", "_s)));
            for (const QString& name : std::as_const(present))
                QVERIFY2(Sha1(folder + u'/' + name) == m_attachmentHashes.value(name),
                         qPrintable(at + u"a torn copy of "_s + name));
        }

        // The list: the earlier one, or the earlier one with the new path; never a part, and never
        // a path whose declaration is not there.
        const QByteArray written = Robust::ReadAll(m_exe + u"/SavePath.txt"_s);
        if (written != list) {
            QVERIFY2(!declaration.isEmpty() && written == list + declaration.toUtf8() + "\r\n",
                     qPrintable(at + u"SavePath.txt is "_s + QString::fromUtf8(written)));
        }
        // The new folder goes again, so that the next save asks for the same name; its line stays.
        if (!declaration.isEmpty()) {
            QVERIFY(QDir(QFileInfo(declaration).path()).removeRecursively());
            list = written;
        }

        // What killed saves left in the directory (a temporary folder at most each); the next
        // save that gets as far as writing removes it.
        for (const QString& name : QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (Storage::IsTemporaryName(name))
                ++staleSeen;
        }
        // Beside the executable stand the template and the list, and nothing else but leftovers
        // of a list being written.
        QStringList exeFiles = QDir(m_exe).entryList(QDir::Files | QDir::Hidden | QDir::System);
        exeFiles.removeAll(u"Quorvel.xml"_s);
        exeFiles.removeAll(u"SavePath.txt"_s);
        exeFiles.removeAll(u"SavePath.txt.lock"_s);
        for (const QString& name : std::as_const(exeFiles))
            litter.insert(m_exe + u'/' + name);
    }

    // One more save, not killed, removes what the killed ones left, beside the list as well.
    QProcess last;
    QVERIFY(startSave(last, target, u"gen-last"_s));
    QVERIFY(last.waitForFinished(60000));
    const QByteArray lastOut = last.readAllStandardOutput();
    QVERIFY2(lastOut.contains("message=保存成功"), QByteArray(lastOut + LockState(m_exe)).constData());
    QStringList left;
    for (const QString& folder : {target, m_exe}) {
        for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (Storage::IsTemporaryName(name))
                left << folder + u'/' + name;
        }
    }
    qInfo("%d kills in %lld s (seed %u): %d saves completed before the kill, %d left no new folder, "
          "%d left a whole new one; %d temporaries of killed saves seen, %lld files beside the list; "
          "kills within %lld ms at the end (%lld ms at first)",
          kills, total.elapsed() / 1000, seed, completed, keptOld, wroteNew, staleSeen, qint64(litter.size()),
          window / 1000, measured / 1000);
    QVERIFY2(left.isEmpty(), qPrintable(u"left after the last save: "_s + left.join(u", "_s)));
    // Both sides of the folder taking its name were hit: kills before it and after it.
    QVERIFY(keptOld > 0);
    QVERIFY(wroteNew > 0);
}

QTEST_MAIN(TestKilledSave)
#include "test_killed_save.moc"
