// A save killed at random instants. The helper process fills a declaration, attaches large files
// and saves over an earlier declaration of the same path (the clock is fixed, so every save goes
// to the same folder and file); this test kills it with SIGKILL while it works and checks, after
// each kill, that what a user trusts the program with is whole: the declaration file is the
// earlier one or the new one, never a part, the attachment copies are whole, and SavePath.txt is
// the earlier list or the earlier list with the new path, never a part.
#include "support/Robust.h"

#include "record_store/UnitXML.h"

#include <QCryptographicHash>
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

    // The earlier declaration that every killed save goes over. A save over an earlier one takes
    // longer than the first (the replaced files are flushed), and its time spans the kill instants.
    const QString target = m_root.filePath(u"target"_s);
    QVERIFY(QDir().mkpath(target));
    for (const QString& marker : {u"gen-first"_s, u"gen-0"_s}) {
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
    // Kill instants spread over the whole save and a little beyond, so that every step is hit.
    const qint64 window = std::max<qint64>(m_saveMilliseconds * 1300, 20000); // microseconds

    QString target = m_root.filePath(u"target"_s);
    QString wholeMarker = u"gen-0"_s; // what the declaration at `target` holds
    QByteArray list = declarationIn(target).toUtf8() + "\r\n";
    QCOMPARE(Robust::ReadAll(m_exe + u"/SavePath.txt"_s), list);

    int completed = 0, keptOld = 0, wroteNew = 0, fresh = 0;
    QSet<QString> litter; // leftovers of interrupted writes, under names of their own
    qint64 litterBytes = 0;
    QElapsedTimer total;
    total.start();
    for (int i = 1; i <= kills; ++i) {
        const QString marker = u"gen-%1"_s.arg(i);
        // Every fourth save goes to a folder not listed yet, so that the list itself is rewritten
        // with one line more; the others go over the earlier declaration and its listed path.
        const bool newTarget = i % 4 == 0;
        if (newTarget) {
            target = m_root.filePath(u"target-%1"_s.arg(i));
            QVERIFY(QDir().mkpath(target));
            wholeMarker.clear();
            ++fresh;
        }
        const QString declaration = declarationIn(target);

        QProcess process;
        QVERIFY2(startSave(process, target, marker),
                 qPrintable(u"kill %1: the helper did not start"_s.arg(i)));
        const qint64 delay = qint64(random.bounded(quint32(window)));
        std::this_thread::sleep_for(std::chrono::microseconds(delay)); // the instant of the kill is the point
        ::kill(pid_t(process.processId()), SIGKILL);
        QVERIFY(process.waitForFinished(20000));
        if (process.exitStatus() == QProcess::NormalExit)
            ++completed;

        const QString at = u"kill %1 after %2 us: "_s.arg(i).arg(delay);

        // The declaration: the earlier one or the new one, whole; absent only if there was none.
        if (QFile::exists(declaration)) {
            TOperateXML store;
            QVERIFY2(store.LoadFromFile(declaration), qPrintable(at + store.LastError()));
            const QString found = store.GetValue(u"keyTechnic"_s);
            QVERIFY2(found == marker || (!wholeMarker.isEmpty() && found == wholeMarker),
                     qPrintable(at + u"the declaration holds "_s + found));
            QCOMPARE(RecordsBesideMarker(store), m_reference);
            if (found == marker) {
                ++wroteNew;
                wholeMarker = marker;
            } else {
                ++keptOld;
            }
        } else {
            QVERIFY2(wholeMarker.isEmpty(), qPrintable(at + u"the earlier declaration is gone"_s));
        }

        // The folder: whole attachment copies under their names, nothing else but leftovers of
        // an interrupted write under names of their own.
        const QString folder = target + u'/' + FolderName;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (name == FileName)
                continue;
            if (m_attachmentHashes.contains(name))
                QVERIFY2(Sha1(folder + u'/' + name) == m_attachmentHashes.value(name),
                         qPrintable(at + u"a torn copy of "_s + name));
            else if (!litter.contains(folder + u'/' + name)) {
                litter.insert(folder + u'/' + name);
                litterBytes += QFileInfo(folder + u'/' + name).size();
                if (litter.size() <= 2)
                    qInfo("left over in the declaration folder: %s", qPrintable(name));
            }
        }
        if (!wholeMarker.isEmpty() && wholeMarker != marker) {
            // The earlier save copied every attachment; they are all still there.
            for (auto it = m_attachmentHashes.cbegin(); it != m_attachmentHashes.cend(); ++it)
                QVERIFY2(QFile::exists(folder + u'/' + it.key()), qPrintable(at + it.key() + u" is gone"_s));
        }

        // The list: the earlier one, or the earlier one with the new path; never a part, and never
        // a path whose declaration is not there.
        const QByteArray written = Robust::ReadAll(m_exe + u"/SavePath.txt"_s);
        const QByteArray line = declaration.toUtf8() + "\r\n";
        const bool listed = list.startsWith(line) || list.contains(QByteArray("\n").append(line));
        if (!listed && written == list + line) {
            QVERIFY2(QFile::exists(declaration), qPrintable(at + u"listed before it was written"_s));
            list = written;
        } else {
            QVERIFY2(written == list, qPrintable(at + u"SavePath.txt is "_s + QString::fromUtf8(written)));
        }
        // Beside the executable stand the template and the list, and nothing else.
        QStringList exeFiles = QDir(m_exe).entryList(QDir::Files | QDir::Hidden | QDir::System);
        exeFiles.removeAll(u"Quorvel.xml"_s);
        exeFiles.removeAll(u"SavePath.txt"_s);
        for (const QString& name : std::as_const(exeFiles))
            litter.insert(m_exe + u'/' + name);
    }
    qInfo("%d kills in %lld s (seed %u): %d saves completed before the kill, %d kept the earlier "
          "declaration, %d left the new one, %d went to a new folder; %lld leftover files, %lld bytes",
          kills, total.elapsed() / 1000, seed, completed, keptOld, wroteNew, fresh, qint64(litter.size()),
          litterBytes);
    // Both sides of the replacement were hit: kills before it and after it.
    QVERIFY(keptOld > 0);
    QVERIFY(wroteNew > 0);
}

QTEST_MAIN(TestKilledSave)
#include "test_killed_save.moc"
