// Reading only regular files, within a limit; writing and copying durably: a whole file or the
// earlier one, never a part, never through a link, and no temporary file left behind.
#include "support/StorageTesting.h"

#include "storage/AppLocations.h"
#include "storage/DurableFile.h"
#include "storage/DurableFileTesting.h"
#include "storage/LoadableModule.h"
#include "storage/SafeRead.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace StorageTesting;

namespace {

// Every name in `folder` but the ones given.
QStringList Others(const QString& folder, const QStringList& expected)
{
    // The Hidden flag is needed because temporary names begin with a dot, as in
    // .quorvel-4711-0.part; without it a leftover would go unseen. The System flag adds pipes,
    // devices and broken links.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // An expected name that is absent is no error here, so an empty result means nothing extra was
    // found, not that the expected files exist.
    for (const QString& name : expected)
        names.removeAll(name);
    return names;
}

// Ends an injected write fault however the test ends.
struct WriteFault
{
    // A byte count of -1 stands for no fault, so a test can build this object in its fault-free
    // rows too. The fault is set by a free function and not on one file, so keep the object's
    // scope around just the call under test.
    WriteFault(qint64 bytes, int error) { Storage::SetWriteFaultForTesting(bytes, error); }
    ~WriteFault() { Storage::SetWriteFaultForTesting(-1, 0); }
};

// Gives bytes that differ from block to block, so a piece that is lost, doubled or moved shows in
// a comparison. The values start 0, 138, 25 and repeat every 251 bytes; 251 is prime, so a shift
// by a power of two cannot line up: 4096 leaves 80 when divided by 251.
QByteArray Pattern(qsizetype size)
{
    // The buffer starts with undefined content, which is fine only because the loop sets every
    // byte. A size of 0 gives an empty array.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7919) % 251);
    return bytes;
}

} // namespace

class TestFiles : public QObject
{
    Q_OBJECT

private slots:
    void readsRegularFilesOnly_data();
    void readsRegularFilesOnly();
    void readsAtMostTheLimit_data();
    void readsAtMostTheLimit();

    void writeReplacesWholeOrNotAtAll_data();
    void writeReplacesWholeOrNotAtAll();
    void writeKeepsPermissionsAndNeverFollowsALink();
    void writeInAFolderThatTakesNoNewFiles();
    void temporaryNamesAreRecognisedAndNeverTakeAFilesPlace_data();
    void temporaryNamesAreRecognisedAndNeverTakeAFilesPlace();
    void temporaryNamesNeverTakeAFilesPlace();

    void copyIsWholeOrAbsent_data();
    void copyIsWholeOrAbsent();
    void copyRefusesSpecialFiles_data();
    void copyRefusesSpecialFiles();
    void copyKeepsTheSourcesPermissionBits_data();
    void copyKeepsTheSourcesPermissionBits();
    void writersRemoveTemporariesOfEndedPrograms();
    void deviceWritesAndCommits();
    void ownSentencesKeepTheLowerReasonApart();
};

void TestFiles::readsRegularFilesOnly_data()
{
    QTest::addColumn<QString>("kind"); // "file", "missing" or a kind of makeSpecial
    // Empty means the read must succeed. Otherwise the text is compared in full, so a changed
    // wording in the reader has to be changed here as well.
    QTest::addColumn<QString>("reason");

    QTest::newRow("regular file") << u"file"_s << QString();
    QTest::newRow("missing") << u"missing"_s << u"No such file or directory"_s;
    QTest::newRow("named pipe, no writer") << u"fifo"_s << u"不是普通文件，是命名管道（FIFO）"_s;
    // The reason names the pipe and not the link, so the kind must be judged by what the link
    // leads to.
    QTest::newRow("link to a named pipe") << u"fifo link"_s << u"不是普通文件，是命名管道（FIFO）"_s;
    QTest::newRow("link to a device that never ends") << u"device"_s << u"不是普通文件，是字符设备"_s;
    QTest::newRow("folder") << u"folder"_s << u"不是普通文件，是文件夹（Is a directory）"_s;
}

void TestFiles::readsRegularFilesOnly()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.txt"_s);
    if (kind == u"file")
        QVERIFY(writeAll(path, "content"));
    else if (kind != u"missing")
        QVERIFY(makeSpecial(kind, path));

    QElapsedTimer timer;
    timer.start();
    const Storage::ReadResult read = Storage::ReadRegularFile(path, 1024);
    QVERIFY(timer.elapsed() < 5000); // a pipe never blocks the reader
    if (reason.isEmpty()) {
        QVERIFY2(read.ok(), qPrintable(read.problem.message));
        QCOMPARE(read.bytes, "content"_ba);
    } else {
        QVERIFY(!read.ok());
        QCOMPARE(read.problem.detail, reason);
        QCOMPARE(read.missing, kind == u"missing");
    }
}

void TestFiles::readsAtMostTheLimit_data()
{
    QTest::addColumn<QString>("path"); // empty: a file of `size` bytes made here
    // A size of -1 marks a file whose content is not known beforehand; the test then looks only at
    // how it begins.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("read");

    QTest::newRow("empty file") << QString() << qint64(0) << qint64(10) << true;
    // The limit is inclusive: 100000 bytes pass with a limit of 100000, and 100001 are refused.
    QTest::newRow("exactly the limit") << QString() << qint64(100000) << qint64(100000) << true;
    QTest::newRow("one byte more than the limit") << QString() << qint64(100001) << qint64(100000) << false;
    // A file in /proc reports 0 bytes and has content; it is read to its end, within the limit.
    QTest::newRow("a file that reports 0 bytes") << u"/proc/self/status"_s << qint64(-1) << qint64(1 << 20)
                                                 << true;
    // A check of the reported size alone would let this through, since 0 is below 16. The limit
    // has to hold for the bytes really read.
    QTest::newRow("a file that reports 0 bytes and holds more than the limit")
        << u"/proc/self/status"_s << qint64(-1) << qint64(16) << false;
}

// An empty path column is replaced by a file made here; a given path is read as it stands.
void TestFiles::readsAtMostTheLimit()
{
    QFETCH(QString, path);
    QFETCH(qint64, size);
    QFETCH(qint64, limit);
    QFETCH(bool, read);

    QTemporaryDir dir;
    QByteArray content;
    if (path.isEmpty()) {
        path = dir.filePath(u"file.bin"_s);
        content = Pattern(size);
        QVERIFY(writeAll(path, content));
    }
    const Storage::ReadResult result = Storage::ReadRegularFile(path, limit);
    QCOMPARE(result.ok(), read);
    if (!read) {
        QCOMPARE(result.status, Storage::ReadResult::Status::TooLarge);
        // A refused file hands over no bytes at all, so a caller cannot mistake the first part of
        // a large file for the whole.
        QVERIFY(result.bytes.isEmpty());
    } else if (size >= 0) {
        QCOMPARE(result.bytes, content);
    } else {
        // The content of /proc/self/status changes from one read to the next, so only its fixed
        // first word can be checked.
        QVERIFY(result.bytes.startsWith("Name:"));
    }
}

void TestFiles::writeReplacesWholeOrNotAtAll_data()
{
    QTest::addColumn<bool>("earlier"); // an earlier file stands under the name
    QTest::addColumn<qint64>("failAfter"); // bytes the disk takes before it is full; -1: no fault
    // Read by the test only when the write fails; the rows without a fault carry 0.
    QTest::addColumn<int>("error");

    QTest::newRow("new file") << false << qint64(-1) << 0;
    QTest::newRow("over an earlier file") << true << qint64(-1) << 0;
    QTest::newRow("disk full at once, new file") << false << qint64(0) << ENOSPC;
    QTest::newRow("disk full at once, earlier file") << true << qint64(0) << ENOSPC;
    QTest::newRow("disk full after one byte") << true << qint64(1) << ENOSPC;
    // The content is 1,048,579 bytes long, so the fault at 300,000 strikes with part of it already
    // accepted.
    QTest::newRow("disk full in the middle") << true << qint64(300000) << ENOSPC;
    QTest::newRow("file size limit in the middle") << true << qint64(300000) << EFBIG;
}

void TestFiles::writeReplacesWholeOrNotAtAll()
{
    QFETCH(bool, earlier);
    QFETCH(qint64, failAfter);
    QFETCH(int, error);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"declaration.xml"_s);
    if (earlier)
        QVERIFY(writeAll(path, "earlier"));
    const QByteArray content = Pattern(1024 * 1024 + 3);

    Storage::WriteResult written;
    {
        WriteFault fault(failAfter, error);
        written = Storage::WriteFileDurably(path, content);
    }
    QCOMPARE(written.ok, failAfter < 0);
    if (written.ok) {
        QCOMPARE(readAll(path), content);
    } else {
        QCOMPARE(written.problem.detail, Storage::SystemError(error));
        QCOMPARE(QFileInfo::exists(path), earlier);
        if (earlier)
            QCOMPARE(readAll(path), "earlier"_ba);
    }
    QCOMPARE(Others(dir.path(), {u"declaration.xml"_s}), QStringList());
}

void TestFiles::writeKeepsPermissionsAndNeverFollowsALink()
{
    QTemporaryDir dir;
    // Permissions carry over to the file that takes the old one's place.
    const QString shared = dir.filePath(u"SavePath.txt"_s);
    QVERIFY(writeAll(shared, "old"));
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                          QFile::ReadOther | QFile::WriteOther;
    QVERIFY(QFile::setPermissions(shared, everyone));
    QVERIFY(Storage::WriteFileDurably(shared, "new").ok);
    QCOMPARE(readAll(shared), "new"_ba);
    QCOMPARE(QFile::permissions(shared) & ~(QFile::ReadUser | QFile::WriteUser), everyone);

    // A link under the name is replaced; the file it pointed to is not written.
    const QString elsewhere = dir.filePath(u"private.key"_s);
    QVERIFY(writeAll(elsewhere, "secret"));
    const QString link = dir.filePath(u"declaration.xml"_s);
    QVERIFY(makeLink(elsewhere, link));
    QVERIFY(Storage::WriteFileDurably(link, "declaration").ok);
    QCOMPARE(readAll(elsewhere), "secret"_ba);
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(readAll(link), "declaration"_ba);

    // A folder under the name stays; the write fails with the system's reason.
    const QString folder = dir.filePath(u"folder.xml"_s);
    QVERIFY(QDir().mkdir(folder));
    const Storage::WriteResult refused = Storage::WriteFileDurably(folder, "x");
    QVERIFY(!refused.ok);
    QCOMPARE(refused.problem.detail, Storage::SystemError(EISDIR));
    QCOMPARE(Others(dir.path(), {u"SavePath.txt"_s, u"private.key"_s, u"declaration.xml"_s, u"folder.xml"_s}),
             QStringList());
}

// An installation folder where the user may write the file but not create files. Folder
// permissions bind only a user other than root, so as root the write runs in a child process as
// the user nobody.
void TestFiles::writeInAFolderThatTakesNoNewFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"SavePath.txt"_s);
    QVERIFY(writeAll(path, "old"));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                            QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup));
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    // 0: written (wrong); 1: refused as a folder that takes no new files; 2: refused otherwise.
    const auto attempt = [&path] {
        const Storage::WriteResult written = Storage::WriteFileDurably(path, "new");
        return written.ok                                                                                 ? 0
               : written.folderTakesNoNewFiles && written.problem.message == Storage::SystemError(EACCES) ? 1
                                                                                                          : 2;
    };
    int outcome = -1;
    if (::geteuid() != 0) {
        outcome = attempt();
    } else {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            ::_exit(attempt());
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        outcome = WEXITSTATUS(status);
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(outcome, 1); // the caller may extend the file in place instead
    QCOMPARE(readAll(path), "old"_ba);
    QCOMPARE(Others(dir.path(), {u"SavePath.txt"_s}), QStringList());
}

void TestFiles::temporaryNamesAreRecognisedAndNeverTakeAFilesPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("owner"); // -1: not a temporary name of this program

    QTest::newRow("this program's") << u".quorvel-4711-0.part"_s << qint64(4711);
    QTest::newRow("a later sequence") << u".quorvel-12-345678.part"_s << qint64(12);
    QTest::newRow("an attachment named like the old copy name") << u".copy.part"_s << qint64(-1);
    // This row and the three after it each break one part of the form
    // .quorvel-owner-sequence.part: the sequence, the digits, the suffix and the leading dot.
    QTest::newRow("no sequence") << u".quorvel-4711.part"_s << qint64(-1);
    QTest::newRow("letters in the number") << u".quorvel-47a1-0.part"_s << qint64(-1);
    QTest::newRow("another suffix") << u".quorvel-4711-0.pdf"_s << qint64(-1);
    QTest::newRow("no leading dot") << u"quorvel-4711-0.part"_s << qint64(-1);
    QTest::newRow("the declaration") << u"太湖治理20240305.xml"_s << qint64(-1);
}

void TestFiles::temporaryNamesAreRecognisedAndNeverTakeAFilesPlace()
{
    QFETCH(QString, name);
    QFETCH(qint64, owner);
    // Both functions must agree: a name counts as temporary exactly when an owner can be read from
    // it. The -1 can stand for "no owner" because a process number is not negative.
    QCOMPARE(Storage::IsTemporaryName(name), owner >= 0);
    QCOMPARE(Storage::TemporaryOwner(name).value_or(-1), owner);
}

// Files already standing under the names a writer would take (left by a process that had this
// one's number before) are skipped, never replaced or removed.
void TestFiles::temporaryNamesNeverTakeAFilesPlace()
{
    QTemporaryDir dir;
    QStringList planted;
    // The names carry this process's own number and sequences 0 to 499. Each file holds its own
    // name as content, so one that was overwritten can be told from one left alone.
    for (int sequence = 0; sequence < 500; ++sequence) {
        const QString name = u".quorvel-%1-%2.part"_s.arg(qint64(::getpid())).arg(sequence);
        QVERIFY(writeAll(dir.filePath(name), name.toUtf8()));
        planted << name;
    }
    Storage::DurableFile file(dir.filePath(u"a.xml"_s));
    QVERIFY2(file.open(), qPrintable(file.errorString()));
    QVERIFY(Storage::IsTemporaryName(QFileInfo(file.temporaryPath()).fileName()));
    // The name finally chosen must still carry this process's number, as the owner is found from
    // the name alone.
    QCOMPARE(Storage::TemporaryOwner(QFileInfo(file.temporaryPath()).fileName()), qint64(::getpid()));
    // The commit runs only if the write succeeded.
    QVERIFY(file.write("a") && file.commit());
    // A copy writes to the name of a file named like a temporary; the file itself is its target.
    QVERIFY(Storage::CopyFileDurably(dir.filePath(u"a.xml"_s), dir.filePath(planted.first())).ok);
    QCOMPARE(readAll(dir.filePath(planted.first())), "a"_ba);
    // The first planted file was the target of the copy above and now holds "a"; the other 499
    // must still hold their own names.
    for (const QString& name : std::as_const(planted).mid(1))
        QCOMPARE(readAll(dir.filePath(name)), name.toUtf8());
    QCOMPARE(Others(dir.path(), planted + QStringList{u"a.xml"_s}), QStringList());
}

void TestFiles::copyIsWholeOrAbsent_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<qint64>("failAfter");

    QTest::newRow("empty file") << qint64(0) << false << qint64(-1);
    QTest::newRow("3 MB") << qint64(3 * 1024 * 1024 + 17) << false << qint64(-1);
    QTest::newRow("3 MB over an earlier copy") << qint64(3 * 1024 * 1024 + 17) << true << qint64(-1);
    // 1,500,000 of 3,145,728 bytes are taken before the fault, so the copy breaks off after a
    // large part is written.
    QTest::newRow("disk full in the middle, earlier copy") << qint64(3 * 1024 * 1024) << true << qint64(1500000);
    QTest::newRow("disk full in the middle, new copy") << qint64(3 * 1024 * 1024) << false << qint64(1500000);
}

void TestFiles::copyIsWholeOrAbsent()
{
    QFETCH(qint64, size);
    QFETCH(bool, earlier);
    QFETCH(qint64, failAfter);

    QTemporaryDir sources;
    QTemporaryDir target;
    const QString source = sources.filePath(u"图纸.bin"_s);
    const QByteArray content = Pattern(size);
    QVERIFY(writeAll(source, content));
    const QString copy = target.filePath(u"图纸.bin"_s);
    if (earlier)
        QVERIFY(writeAll(copy, "earlier"));

    Storage::WriteResult copied;
    {
        WriteFault fault(failAfter, ENOSPC);
        copied = Storage::CopyFileDurably(source, copy);
    }
    QCOMPARE(copied.ok, failAfter < 0);
    if (copied.ok)
        QCOMPARE(readAll(copy), content);
    else {
        QCOMPARE(copied.problem.detail, Storage::SystemError(ENOSPC));
        QCOMPARE(QFileInfo::exists(copy), earlier);
        if (earlier)
            QCOMPARE(readAll(copy), "earlier"_ba);
    }
    QCOMPARE(Others(target.path(), {u"图纸.bin"_s}), QStringList());
    QCOMPARE(readAll(source), content);
}

void TestFiles::copyRefusesSpecialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe") << u"fifo"_s << u"不是普通文件，是命名管道（FIFO）"_s;
    QTest::newRow("link to a named pipe") << u"fifo link"_s << u"不是普通文件，是命名管道（FIFO）"_s;
    QTest::newRow("link to a device") << u"device"_s << u"不是普通文件，是字符设备"_s;
    QTest::newRow("folder") << u"folder"_s << u"不是普通文件，是文件夹（Is a directory）"_s;
    // For a copy a missing source is a failure with the system's reason, and no target appears.
    QTest::newRow("missing") << u"missing"_s << u"No such file or directory"_s;
    // A file that reports 0 bytes is copied to its end, not as an empty file.
    QTest::newRow("a file in /proc") << u"proc"_s << QString();
}

void TestFiles::copyRefusesSpecialFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QString source = dir.filePath(u"scan.pdf"_s);
    if (kind == u"proc")
        source = u"/proc/self/status"_s;
    else if (kind != u"missing")
        QVERIFY(makeSpecial(kind, source));
    QTemporaryDir target;
    const QString copy = target.filePath(u"scan.pdf"_s);

    QElapsedTimer timer;
    timer.start();
    const Storage::WriteResult copied = Storage::CopyFileDurably(source, copy);
    QVERIFY(timer.elapsed() < 5000);
    if (reason.isEmpty()) {
        QVERIFY2(copied.ok, qPrintable(copied.problem.message));
        QVERIFY(readAll(copy).startsWith("Name:"));
        QCOMPARE(Others(target.path(), {u"scan.pdf"_s}), QStringList());
    } else {
        QVERIFY(!copied.ok);
        QCOMPARE(copied.problem.detail, reason);
        QCOMPARE(Others(target.path(), {}), QStringList());
    }
}

// Makes a main with a QCoreApplication, so no display is needed. The .moc file has to be included
// after the class because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestFiles)
#include "test_files.moc"

// A copy is readable by whom its source is, as cp makes it (the creation mask applies), never by
// more; over an earlier file too.
void TestFiles::copyKeepsTheSourcesPermissionBits_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("earlier"); // an earlier copy of mode 0644 stands at the name
    QTest::addColumn<int>("copy");
    QTest::newRow("private scan") << 0600 << 022 << false << 0600;
    QTest::newRow("private scan over an earlier copy") << 0600 << 022 << true << 0600;
    QTest::newRow("group may read") << 0640 << 022 << false << 0640;
    QTest::newRow("executable") << 0755 << 022 << false << 0755;
    QTest::newRow("everyone may write, the mask says no") << 0666 << 022 << false << 0644;
    QTest::newRow("read only") << 0444 << 022 << false << 0444;
    QTest::newRow("a stricter mask") << 0644 << 077 << false << 0600;
}

void TestFiles::copyKeepsTheSourcesPermissionBits()
{
    QFETCH(int, source);
    QFETCH(int, mask);
    QFETCH(bool, earlier);
    QFETCH(int, copy);
    QTemporaryDir dir;
    const QString from = dir.filePath(u"scan.pdf"_s);
    const QString to = dir.filePath(u"copy.pdf"_s);
    QVERIFY(writeAll(from, "scan"));
    QVERIFY(::chmod(QFile::encodeName(from).constData(), mode_t(source)) == 0);
    if (earlier) {
        QVERIFY(writeAll(to, "earlier"));
        QVERIFY(::chmod(QFile::encodeName(to).constData(), 0644) == 0);
    }
    const mode_t before = ::umask(mode_t(mask));
    const Storage::WriteResult copied = Storage::CopyFileDurably(from, to);
    ::umask(before);
    QVERIFY2(copied.ok, qPrintable(copied.problem.message));
    struct stat status{};
    QVERIFY(::stat(QFile::encodeName(to).constData(), &status) == 0);
    QCOMPARE(int(status.st_mode & 07777), copy);
    QCOMPARE(readAll(to), "scan"_ba);
}

// Every writer cleans up after killed programs of ours in the folder it writes into: their
// temporaries go, those of a program still running stay.
void TestFiles::writersRemoveTemporariesOfEndedPrograms()
{
    QTemporaryDir dir;
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    QVERIFY(child > 0);
    ::waitpid(child, nullptr, 0); // its number now names no running program
    const QString ended = u".quorvel-%1-7.part"_s.arg(qint64(child));
    const QString running = u".quorvel-%1-999999.part"_s.arg(qint64(::getpid()));
    QVERIFY(writeAll(dir.filePath(ended), "left by a killed program"));
    QVERIFY(writeAll(dir.filePath(running), "being written"));
    QVERIFY(Storage::WriteFileDurably(dir.filePath(u"out.pdf"_s), "pdf").ok);
    QCOMPARE(Others(dir.path(), {u"out.pdf"_s}), QStringList{running});
}

// As a QIODevice: what is written through it takes the target's name at commit only, a folder at
// the name is refused before anything is written, and closing without commit leaves nothing.
void TestFiles::deviceWritesAndCommits()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"t.csv"_s);
    {
        Storage::DurableFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.isOpen() && file.isWritable());
        QCOMPARE(file.write("a,b\r\n"), qint64(5));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(file.commit());
        QVERIFY(!file.isOpen());
    }
    QCOMPARE(readAll(target), "a,b\r\n"_ba);
    {
        Storage::DurableFile file(target);
        QVERIFY(file.open());
        QCOMPARE(file.write("other"), qint64(5));
        file.close();
        QVERIFY(!file.commit());
    }
    QCOMPARE(readAll(target), "a,b\r\n"_ba);
    {
        WriteFault full(2, ENOSPC);
        Storage::DurableFile file(target);
        QVERIFY(file.open());
        QCOMPARE(file.write("abcdef"), qint64(-1));
        QCOMPARE(file.errorString(), Storage::SystemError(ENOSPC));
        QVERIFY(!file.commit());
    }
    QCOMPARE(readAll(target), "a,b\r\n"_ba);
    QVERIFY(QDir().mkdir(dir.filePath(u"folder"_s)));
    Storage::DurableFile folder(dir.filePath(u"folder"_s));
    QVERIFY(!folder.open());
    QCOMPARE(folder.error(), EISDIR);
    QCOMPARE(Others(dir.path(), {u"t.csv"_s, u"folder"_s}), QStringList());
}

// Where storage words the sentence itself, the message names the subject and the detail is only
// the reason under it, which a caller showing the subject apart takes instead of the sentence.
void TestFiles::ownSentencesKeepTheLowerReasonApart()
{
    QTemporaryDir dir;
    const QString gone = dir.filePath(u"gone"_s);
    const Result<void> synced = Storage::SyncFolder(gone);
    QVERIFY(!synced);
    QCOMPARE(synced.problem().detail, Storage::SystemError(ENOENT));
    QCOMPARE(synced.problem().message,
             u"无法将文件夹 %1 写入磁盘：%2"_s.arg(gone, Storage::SystemError(ENOENT)));

    const Result<const void*> loaded = Storage::LoadModule("quorvel_no_such_module.so", "entry", 1);
    QVERIFY(!loaded);
    QVERIFY(!loaded.problem().detail.isEmpty());
    QCOMPARE(loaded.problem().message,
             u"无法加载模块 %1：%2"_s.arg(AppLocations::ModuleFolder() + u"quorvel_no_such_module.so"_s,
                                          loaded.problem().detail));
}
