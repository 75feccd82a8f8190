// Power cuts. Each row works on an ext4 file system of its own in a loop device: the program does
// one thing (a save through the window in the helper process, a PDF, a CSV or an XLSX table with
// the program itself) and reports it done; at once the file system is shut down without flushing
// its journal (EXT4_IOC_SHUTDOWN, EXT4_GOING_FLAGS_NOLOGFLUSH), which drops whatever was not on the
// disk yet, as pulling the plug does; then it is mounted afresh. What the program reported as done
// must be there whole: every copy with its size and SHA-256, the declaration, the list's new line,
// the output. A row cut while the save still runs checks the other half: nothing listed is
// damaged, and the next save leaves no temporary of the cut one behind.
//
// Needs root, mkfs.ext4 and a free loop device; skipped with the reason otherwise.
#include "support/Robust.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

#ifndef EXT4_IOC_SHUTDOWN
#define EXT4_IOC_SHUTDOWN _IOR('X', 125, quint32)
#endif
#ifndef EXT4_GOING_FLAGS_NOLOGFLUSH
#define EXT4_GOING_FLAGS_NOLOGFLUSH 0x2
#endif

namespace {

const QString Helper = QStringLiteral(ROBUSTNESS_HELPER);
const QString Program = QStringLiteral(QUORVEL_PROGRAM);
const QString Template = QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml");
const QString FolderName = Robust::ProjectName + u"_20240305_153045"_s; // the helper's fixed clock
const QString FileName = Robust::ProjectName + u"20240305.xml"_s;

struct Run
{
    int exitCode = -1;
    QByteArray output;
};

Run Command(const QString& program, const QStringList& arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.output = "timed out: " + process.readAll();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAll();
    return run;
}

QByteArray Sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(missing)";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex() + " " + QByteArray::number(file.size());
}

// Every temporary of the program under `folder`, at any depth.
QStringList Temporaries(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(u".quorvel-"_s))
            found << path;
    }
    return found;
}

// An ext4 file system in an image file, attached to a loop device and mounted over `path()`.
class LoopDisk
{
public:
    LoopDisk() { m_image = m_dir.filePath(u"disk.img"_s); }
    ~LoopDisk()
    {
        unmount();
        if (!m_device.isEmpty())
            (void)Command(u"losetup"_s, {u"-d"_s, m_device});
    }

    // Empty when the disk is ready; the reason otherwise.
    QString make(qint64 megabytes)
    {
        if (::geteuid() != 0)
            return u"needs root (mkfs.ext4, losetup, mount)"_s;
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(megabytes * 1024 * 1024))
            return u"cannot make the image file"_s;
        image.close();
        const Run made = Command(u"mkfs.ext4"_s, {u"-q"_s, u"-F"_s, m_image});
        if (made.exitCode != 0)
            return u"mkfs.ext4 failed: "_s + QString::fromLocal8Bit(made.output);
        const Run attached = Command(u"losetup"_s, {u"-f"_s, u"--show"_s, m_image});
        if (attached.exitCode != 0)
            return u"no loop device here (losetup -f: "_s + QString::fromLocal8Bit(attached.output).trimmed() + u')';
        m_device = QString::fromLocal8Bit(attached.output).trimmed();
        m_mount = m_dir.filePath(u"mnt"_s);
        QDir().mkpath(m_mount);
        return mount();
    }

    QString mount()
    {
        const Run mounted = Command(u"mount"_s, {u"-t"_s, u"ext4"_s, m_device, m_mount});
        if (mounted.exitCode != 0)
            return u"mount failed: "_s + QString::fromLocal8Bit(mounted.output);
        m_mounted = true;
        return QString();
    }

    void unmount()
    {
        if (m_mounted)
            (void)Command(u"umount"_s, {m_mount});
        m_mounted = false;
    }

    // Everything written so far on the disk: the state before the action.
    bool syncAll()
    {
        const int fd = ::open(QFile::encodeName(m_mount).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::syncfs(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        return synced;
    }

    // The power cut: the file system stops at once, and what its journal had not committed is lost.
    bool cut()
    {
        const int fd = ::open(QFile::encodeName(m_mount).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        quint32 flags = EXT4_GOING_FLAGS_NOLOGFLUSH;
        const bool done = ::ioctl(fd, EXT4_IOC_SHUTDOWN, &flags) == 0;
        ::close(fd);
        return done;
    }

    // Unmounted after the cut and mounted afresh: the journal is replayed as after a restart.
    QString restart()
    {
        unmount();
        return mount();
    }

    QString path() const { return m_mount; }

private:
    QTemporaryDir m_dir;
    QString m_image;
    QString m_device;
    QString m_mount;
    bool m_mounted = false;
};

} // namespace

class TestPowerCut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_sources.isValid());
        // Attachments of a few megabytes each, of random bytes, one of them private.
        QRandomGenerator random(30);
        for (int i = 0; i < 3; ++i) {
            QByteArray bytes(5 * 1024 * 1024 + i * 4099, Qt::Uninitialized);
            for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4) {
                const quint32 word = random.generate();
                std::memcpy(bytes.data() + at, &word, 4);
            }
            const QString path = m_sources.filePath(u"scan%1.bin"_s.arg(i + 1));
            QVERIFY(Robust::WriteAll(path, bytes));
            m_attachments << path;
        }
        QVERIFY(QFile::setPermissions(m_attachments.first(), QFile::ReadOwner | QFile::WriteOwner));
        // A declaration as the window saves it, for the PDF and the tables.
        const QString exe = m_sources.filePath(u"exe/"_s);
        QVERIFY(QDir().mkpath(exe) && QFile::copy(Template, exe + u"Quorvel.xml"_s));
        const Run saved = Command(Helper, {u"save"_s, exe, m_sources.path(), u"输入"_s});
        QVERIFY2(saved.exitCode == 0 && saved.output.contains("保存成功"), saved.output.constData());
        m_declaration = m_sources.filePath(FolderName + u'/' + FileName);
        QVERIFY(QFileInfo::exists(m_declaration));
    }

    // What the program reports as done survives a power cut right after it.
    void reportedDoneSurvives_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("listBefore"); // the list before the save; "-" for none
        QTest::newRow("first save, no list yet") << u"save"_s << QByteArray("-");
        QTest::newRow("save, a list whose lines end in LF") << u"save"_s << QByteArray("/a/one.xml\n/a/two.xml\n");
        QTest::newRow("save, a list with CR LF ends") << u"save"_s << QByteArray("/a/one.xml\r\n");
        QTest::newRow("save, the list a symbolic link") << u"save-linked-list"_s << QByteArray("/a/one.xml\n");
        QTest::newRow("a new PDF") << u"pdf"_s << QByteArray();
        QTest::newRow("a PDF over an earlier one") << u"pdf-over"_s << QByteArray();
        QTest::newRow("a CSV table") << u"csv"_s << QByteArray();
        QTest::newRow("an XLSX table") << u"xlsx"_s << QByteArray();
    }

    void reportedDoneSurvives()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, listBefore);
        LoopDisk disk;
        if (const QString reason = disk.make(128); !reason.isEmpty())
            QSKIP(qPrintable(u"power cut test skipped: "_s + reason));
        const QString root = disk.path() + u'/';
        const QString exe = root + u"exe/"_s;
        const QString target = root + u"out/"_s;
        QVERIFY(QDir().mkpath(exe) && QDir().mkpath(target));
        QVERIFY(QFile::copy(Template, exe + u"Quorvel.xml"_s));
        QString list = exe + u"SavePath.txt"_s;
        if (action == u"save-linked-list"_s) {
            // The user keeps the list elsewhere and left a link to it beside the program.
            QVERIFY(QDir().mkpath(root + u"lists"_s));
            QVERIFY(Robust::WriteAll(root + u"lists/SavePath.txt"_s, listBefore));
            QVERIFY(QFile::link(root + u"lists/SavePath.txt"_s, exe + u"SavePath.txt"_s));
            list = root + u"lists/SavePath.txt"_s;
            action = u"save"_s;
        } else if (action == u"save"_s && listBefore != "-") {
            QVERIFY(Robust::WriteAll(list, listBefore));
        }
        const QString earlierPdf = target + u"earlier.pdf"_s;
        if (action == u"pdf-over"_s)
            QVERIFY(Robust::WriteAll(earlierPdf, "%PDF-1.4 an earlier file\n"));
        QVERIFY(disk.syncAll());

        // The action, reported done; then at once the cut.
        QMap<QString, QByteArray> expected; // path on the disk -> SHA-256 and size, read before the cut
        Run run;
        if (action == u"save"_s) {
            run = Command(Helper, QStringList{u"save"_s, exe, target, u"断电"_s} + m_attachments);
            QVERIFY2(run.exitCode == 0 && run.output.contains("保存成功"), run.output.constData());
            const QString folder = target + FolderName + u'/';
            for (const QString& source : std::as_const(m_attachments))
                expected.insert(folder + QFileInfo(source).fileName(), Sha256(source));
            expected.insert(folder + FileName, Sha256(folder + FileName));
        } else if (action == u"pdf"_s || action == u"pdf-over"_s) {
            const QString out = action == u"pdf"_s ? target + u"new.pdf"_s : earlierPdf;
            run = Command(Program, {u"--pdf"_s, m_declaration, out});
            QVERIFY2(run.exitCode == 0, run.output.constData());
            expected.insert(out, Sha256(out));
        } else {
            const QString out = target + u"t."_s + action;
            run = Command(Program, {u"--table"_s, out, m_declaration});
            QVERIFY2(run.exitCode == 0, run.output.constData());
            expected.insert(out, Sha256(out));
            if (action == u"csv"_s)
                expected.insert(target + u"t-未能读取.csv"_s, Sha256(target + u"t-未能读取.csv"_s));
        }
        const QByteArray listReported = action == u"save"_s ? Robust::ReadAll(list) : QByteArray();
        QVERIFY(disk.cut());
        QVERIFY2(disk.restart().isEmpty(), "the disk did not mount again after the cut");

        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(Sha256(it.key()) == it.value(),
                     qPrintable(it.key() + u": "_s + QString::fromLatin1(Sha256(it.key())) + u" after the cut, "_s +
                                QString::fromLatin1(it.value()) + u" reported"_s));
        if (action == u"save"_s) {
            const QByteArray line = (target + FolderName + u'/' + FileName).toUtf8();
            QCOMPARE(Robust::ReadAll(list), listReported);
            // A linked list keeps its own line ends (LF in its row).
            const QByteArray end = list.startsWith(root + u"lists/"_s) ? "\n" : "\r\n";
            QVERIFY2(Robust::ReadAll(list).contains(QByteArray(line + end)), Robust::ReadAll(list).constData());
            // The private scan stayed private in its copy.
            QCOMPARE(QFileInfo(target + FolderName + u"/scan1.bin"_s).permissions() & 0x7077,
                     QFileInfo(m_attachments.first()).permissions() & 0x7077);
            if (QFileInfo(exe + u"SavePath.txt"_s).isSymLink())
                QVERIFY(QFileInfo(exe + u"SavePath.txt"_s).symLinkTarget() == list);
        }
        QCOMPARE(Temporaries(root), QStringList());
    }

    // A cut while the save still runs: what the program did not report leaves nothing damaged,
    // and the next save leaves no temporary of it.
    void cutDuringTheSave_data()
    {
        QTest::addColumn<int>("afterMs"); // after the helper says it starts the save
        QTest::newRow("10 ms in") << 10;
        QTest::newRow("60 ms in") << 60;
        QTest::newRow("200 ms in") << 200;
    }

    void cutDuringTheSave()
    {
        QFETCH(int, afterMs);
        LoopDisk disk;
        if (const QString reason = disk.make(256); !reason.isEmpty())
            QSKIP(qPrintable(u"power cut test skipped: "_s + reason));
        const QString root = disk.path() + u'/';
        const QString exe = root + u"exe/"_s;
        const QString target = root + u"out/"_s;
        QVERIFY(QDir().mkpath(exe) && QDir().mkpath(target));
        QVERIFY(QFile::copy(Template, exe + u"Quorvel.xml"_s));
        QVERIFY(Robust::WriteAll(exe + u"SavePath.txt"_s, "/a/one.xml\n"));
        QVERIFY(disk.syncAll());
        // Large enough that the save is still copying when the disk goes.
        QStringList big = m_attachments;
        for (int i = 0; i < 3; ++i) {
            const QString path = m_sources.filePath(u"big%1.bin"_s.arg(i));
            if (!QFileInfo::exists(path)) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                const QByteArray block(1024 * 1024, char('a' + i));
                for (int n = 0; n < 40; ++n)
                    QVERIFY(file.write(block) == block.size());
            }
            big << path;
        }
        QProcess save;
        save.setProcessChannelMode(QProcess::MergedChannels);
        save.start(Helper, QStringList{u"save"_s, exe, target, u"断电"_s} + big);
        QVERIFY(save.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        while (!save.readAllStandardOutput().contains("ready") && waited.elapsed() < 30000)
            save.waitForReadyRead(100);
        QTest::qWait(afterMs);
        QVERIFY(disk.cut());
        if (!save.waitForFinished(30000)) {
            save.kill();
            save.waitForFinished();
        }
        const bool reportedSaved = save.readAll().contains("保存成功");
        qInfo("the save %s before the cut", reportedSaved ? "was reported done" : "was not done");
        QVERIFY2(disk.restart().isEmpty(), "the disk did not mount again after the cut");

        // The list is the earlier one or the earlier one with the new line, and every folder it
        // names is whole.
        const QByteArray listed = Robust::ReadAll(exe + u"SavePath.txt"_s);
        QVERIFY2(listed.startsWith("/a/one.xml"), listed.constData());
        const QString folder = target + FolderName + u'/';
        if (listed.contains(FolderName.toUtf8()) || reportedSaved) {
            for (const QString& source : std::as_const(big))
                QCOMPARE(Sha256(folder + QFileInfo(source).fileName()), Sha256(source));
        }

        // The next save into the same directory removes what the cut one left.
        const Run next = Command(Helper, QStringList{u"save"_s, exe, target, u"再存"_s} + m_attachments);
        QVERIFY2(next.exitCode == 0 && next.output.contains("保存成功"), next.output.constData());
        QCOMPARE(Temporaries(root), QStringList());
    }

private:
    QTemporaryDir m_sources;
    QStringList m_attachments;
    QString m_declaration;
};

QTEST_GUILESS_MAIN(TestPowerCut)
#include "test_power_cut.moc"
