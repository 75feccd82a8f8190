// The declaration folder: a name of its own beside whatever stands in the directory, copies of
// received files only from inside their folder, a cancel that leaves nothing, and the temporaries
// of killed saves removed while those in use stay.
#include "support/StorageTesting.h"

#include "storage/DeclarationFolder.h"
#include "storage/DurableFile.h"
#include "storage/DurableFileTesting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace StorageTesting;

namespace {

// The name the saves here ask for. A suffix such as "_2" in a result therefore comes from the code
// under test and not from a clock.
const QString FolderName = u"太湖治理_20240305_153045"_s;
const QString FileName = u"太湖治理20240305.xml"_s;
const QByteArray Declaration = "<?xml version=\"1.0\"?><root/>\n";

// Every entry below `folder`, with the bytes of files and the targets of links, one a line.
QStringList Tree(const QString& folder, const QString& prefix = QString())
{
    // Two of these lists, taken before and after a call, are compared to show that nothing
    // changed. Only the first 64 bytes of a file are kept, in hex, so large files do not swell a
    // failure message; a change further on in a longer file does not show.
    QStringList lines;
    // System makes the listing include dangling links and special files such as FIFOs, and Hidden
    // the names that start with a dot. Sorting by name gives two lists of the same folder the same
    // order.
    const QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString name = prefix + entry.fileName();
        // Links are asked about first because isDir and isFile follow them: a link to a folder
        // would otherwise be walked into, and a change of its target would pass unseen.
        if (entry.isSymLink())
            lines << name + u" -> "_s + entry.symLinkTarget();
        else if (entry.isDir())
            lines << name + u"/"_s << Tree(entry.filePath(), name + u'/');
        else if (entry.isFile())
            lines << name + u" = "_s + QString::fromLatin1(readAll(entry.filePath()).left(64).toHex());
        else
            lines << name + u" (special)"_s;
    }
    return lines;
}

// A process number that no process has now: one of a child that has ended.
qint64 EndedProcess()
{
    QProcess child;
    child.start(u"true"_s, {});
    child.waitForFinished();
    return child.processId() > 0 ? child.processId() : 999999;
}

// Holds a copy pace for as long as the object lives. The destructor sets it back to 0 even when a
// failed check returns early from the test, so later tests do not inherit a slow pace.
struct Pace
{
    explicit Pace(qint64 bytesPerSecond) { Storage::SetCopyPaceForTesting(bytesPerSecond); }
    ~Pace() { Storage::SetCopyPaceForTesting(0); }
};

} // namespace

// Each test builds its own temporary folders, hands a request and a progress object to the save
// (or a folder to the removal of temporaries), then compares the result and the folder's state
// with what stood there before. A test with a _data function runs once for each row, and no row
// relies on another.
class TestDeclarationFolder : public QObject
{
    Q_OBJECT

private slots:
    void takesAFreeName_data();
    void takesAFreeName();
    void receivedFilesOnlyFromInsideTheirFolder_data();
    void receivedFilesOnlyFromInsideTheirFolder();
    void filesWithoutASizeAreCopiedWhole();
    void cancelLeavesNothing_data();
    void cancelLeavesNothing();
    void fastSourcesCopiedAtOnce();
    void cancelWhileCopiesRunAtOnce();
    void staleTemporariesGo_data();
    void staleTemporariesGo();
};

// What stands at the folder's name beforehand is never written into, replaced or followed.
void TestDeclarationFolder::takesAFreeName_data()
{
    QTest::addColumn<QStringList>("there"); // "name:kind", kind folder, file, link (to a folder elsewhere), dangling
    QTest::addColumn<QString>("taken");

    QTest::newRow("nothing there") << QStringList{} << FolderName;
    QTest::newRow("an earlier save's folder") << QStringList{FolderName + u":folder"_s} << FolderName + u"_2"_s;
    QTest::newRow("a file of that name") << QStringList{FolderName + u":file"_s} << FolderName + u"_2"_s;
    QTest::newRow("a link to a folder elsewhere") << QStringList{FolderName + u":link"_s} << FolderName + u"_2"_s;
    QTest::newRow("a dangling link") << QStringList{FolderName + u":dangling"_s} << FolderName + u"_2"_s;
    // The suffix counts from 2 and goes on past names already taken: with the plain name and "_2"
    // both there, the save has to land in "_3".
    QTest::newRow("two earlier saves")
        << QStringList{FolderName + u":folder"_s, FolderName + u"_2:folder"_s} << FolderName + u"_3"_s;
}

void TestDeclarationFolder::takesAFreeName()
{
    QFETCH(QStringList, there);
    QFETCH(QString, taken);

    QTemporaryDir root;
    // The trailing slash matters: the request's directory and the expected paths below are built
    // by plain concatenation.
    const QString directory = root.filePath(u"chosen"_s) + u'/';
    const QString elsewhere = root.filePath(u"elsewhere"_s);
    QVERIFY(QDir().mkpath(directory));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(writeAll(elsewhere + u"/keep.txt"_s, "keep"));
    // An entry splits at the colon: "NAME_2:folder" gives the path chosen/NAME_2 and the kind
    // "folder".
    for (const QString& entry : there) {
        const QString path = directory + entry.section(u':', 0, 0);
        const QString kind = entry.section(u':', 1);
        if (kind == u"folder") {
            QVERIFY(QDir().mkpath(path));
            // The earlier folder holds a declaration of the very name the new save writes, so a
            // save that reused the folder would overwrite "earlier" and show up in the comparison.
            QVERIFY(writeAll(path + u'/' + FileName, "earlier"));
        } else if (kind == u"file") {
            QVERIFY(writeAll(path, "a file"));
        } else if (kind == u"link") {
            QVERIFY(makeLink(elsewhere, path));
        } else {
            // The target is never created. A plain existence check follows the link and reports
            // nothing there, so this row fails for code that takes such a name as free.
            QVERIFY(makeLink(root.filePath(u"nowhere"_s), path));
        }
    }
    const QStringList before = Tree(root.path());
    const QStringList elsewhereBefore = Tree(elsewhere);

    // The sources lie outside root, so they play no part in the comparison of its tree.
    QTemporaryDir sources;
    QVERIFY(writeAll(sources.filePath(u"a.txt"_s), "alpha"));
    // The last field of a copy is the received folder the file must lie in; empty, as here, it
    // stands for a file the user picked.
    Storage::FolderRequest request{directory, FolderName, FileName, Declaration,
                                   {{sources.filePath(u"a.txt"_s), u"a.txt"_s, QString()}}};
    Storage::FolderProgress progress;
    const Storage::FolderResult result = Storage::WriteDeclarationFolder(request, progress);

    QCOMPARE(int(result.outcome), int(Storage::FolderResult::Outcome::Saved));
    QCOMPARE(result.folder, directory + taken + u'/');
    QCOMPARE(result.declarationPath, directory + taken + u'/' + FileName);
    QCOMPARE(readAll(result.declarationPath), Declaration);
    QCOMPARE(readAll(result.folder + u"a.txt"_s), QByteArray("alpha"));
    QCOMPARE(Tree(elsewhere), elsewhereBefore);
    // Everything that was there still is, as it was, and the new folder is all that was added.
    QStringList after = Tree(root.path());
    // The new folder's own line ends in a slash too, so this prefix drops it along with its
    // content. The slash also keeps "NAME_2/" in the list when only "NAME/" was added. A temporary
    // left beside the new folder would stay in the list and fail the comparison.
    after.removeIf([&](const QString& line) { return line.startsWith(u"chosen/"_s + taken + u'/'); });
    QCOMPARE(after, before);
}

// A file of a received folder is copied only if it is a regular file inside that folder once every
// link is resolved; a file the user picked is copied as picked, through a link as well.
void TestDeclarationFolder::receivedFilesOnlyFromInsideTheirFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("received"); // the row came from a loaded declaration
    QTest::addColumn<QString>("reason"); // empty: copied

    QTest::newRow("regular file") << u"regular"_s << true << QString();
    QTest::newRow("link to a file inside the folder") << u"link inside"_s << true << QString();
    QTest::newRow("link to a private file outside") << u"link outside"_s << true << u"指向申报文件夹之外的链接"_s;
    // Here the path starts with the received folder and its last part is a regular file; only the
    // folder in between is a link. Checking the text of the path or its last part alone would let
    // it through.
    QTest::newRow("link through a linked subfolder") << u"linked subfolder"_s << true
                                                     << u"指向申报文件夹之外的链接"_s;
    // Reading this source gives bytes without end, and opening the pipe of the next row for
    // reading normally waits for a writer. Both have to be refused for their type and not by
    // trying to read them.
    QTest::newRow("link to a device that never ends") << u"device"_s << true << u"不是普通文件，是字符设备"_s;
    QTest::newRow("named pipe") << u"fifo"_s << true << u"不是普通文件，是命名管道"_s;
    QTest::newRow("folder") << u"folder"_s << true << u"不是普通文件，是文件夹"_s;
    // The same link as in the refused row above, with only the received flag changed, so the flag
    // alone decides the outcome.
    QTest::newRow("picked by the user through a link") << u"link outside"_s << false << QString();
}

void TestDeclarationFolder::receivedFilesOnlyFromInsideTheirFolder()
{
    QFETCH(QString, kind);
    QFETCH(bool, received);
    QFETCH(QString, reason);

    QTemporaryDir root;
    const QString folder = root.filePath(u"received"_s);
    // Beside the received folder and not below it, so whatever resolves into it counts as outside.
    const QString secretFolder = root.filePath(u"private"_s);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(secretFolder));
    const QString secret = secretFolder + u"/id_rsa"_s;
    QVERIFY(writeAll(secret, "PRIVATE KEY"));
    QVERIFY(writeAll(folder + u"/inside.pdf"_s, "inside"));
    const QString source = folder + u"/report.pdf"_s;
    if (kind == u"regular")
        QVERIFY(writeAll(source, "report"));
    else if (kind == u"link inside")
        QVERIFY(makeLink(folder + u"/inside.pdf"_s, source));
    else if (kind == u"link outside")
        QVERIFY(makeLink(secret, source));
    else if (kind == u"linked subfolder")
        QVERIFY(makeLink(secretFolder, folder + u"/sub"_s));
    else
        QVERIFY(makeSpecial(kind, source));
    // The linked subfolder row makes no report.pdf: its file is reached as received/sub/id_rsa. In
    // the other rows the path is the source just made.
    const QString copied = kind == u"linked subfolder" ? folder + u"/sub/id_rsa"_s : source;

    const QString directory = root.filePath(u"new"_s) + u'/';
    QVERIFY(QDir().mkpath(directory));
    Storage::FolderRequest request{directory, FolderName, FileName, Declaration,
                                   {{copied, u"report.pdf"_s, received ? folder : QString()}}};
    Storage::FolderProgress progress;
    QElapsedTimer timer;
    timer.start();
    const Storage::FolderResult result = Storage::WriteDeclarationFolder(request, progress);
    QVERIFY2(timer.elapsed() < 5000, "the copy hung");

    // A refused attachment does not fail the save. The declaration is still written, and the
    // refusal is reported in failedCopies.
    QCOMPARE(int(result.outcome), int(Storage::FolderResult::Outcome::Saved));
    if (reason.isEmpty()) {
        QVERIFY2(result.failedCopies.isEmpty(), qPrintable(result.failedCopies.join(u'|')));
        QCOMPARE(readAll(result.folder + u"report.pdf"_s), readAll(copied));
    } else {
        QCOMPARE(result.failedCopies.size(), 1);
        // A failure reads as the source path followed by the reason in full-width brackets. The
        // path is the one asked for, not the one the link resolves to.
        QVERIFY2(result.failedCopies.first().startsWith(copied + u"（"_s), qPrintable(result.failedCopies.first()));
        QVERIFY2(result.failedCopies.first().contains(reason), qPrintable(result.failedCopies.first()));
        // A refused file leaves no trace in the new folder, neither an empty report.pdf nor a
        // hidden partial copy.
        QCOMPARE(QDir(result.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{FileName});
    }
    QCOMPARE(readAll(secret), QByteArray("PRIVATE KEY"));
}

// A file that reports no size (as those in /proc do) is copied with all it holds.
void TestDeclarationFolder::filesWithoutASizeAreCopiedWhole()
{
    QTemporaryDir root;
    // The kernel reports a size of 0 for this file and makes its text when it is read, so a copy
    // that trusted the size would come out empty.
    Storage::FolderRequest request{root.path() + u'/', FolderName, FileName, Declaration,
                                   {{u"/proc/self/status"_s, u"status.txt"_s, QString()}}};
    Storage::FolderProgress progress;
    const Storage::FolderResult result = Storage::WriteDeclarationFolder(request, progress);
    QCOMPARE(int(result.outcome), int(Storage::FolderResult::Outcome::Saved));
    QVERIFY(result.failedCopies.isEmpty());
    // The content is made anew at each read and can differ between two reads, so the test looks
    // for one field that is always in it and does not compare bytes.
    QVERIFY(readAll(result.folder + u"status.txt"_s).contains("Pid:"));
}

// A cancel at any point before the folder takes its name leaves the directory as it was, and
// ends the copy promptly, also in the middle of a large file.
void TestDeclarationFolder::cancelLeavesNothing_data()
{
    QTest::addColumn<int>("afterMs"); // the cancel comes this long after the start; 0: before it
    QTest::addColumn<qint64>("pace"); // bytes per second the sources give
    QTest::newRow("before the first copy") << 0 << qint64(0);
    // The two sources hold 4 MiB each, half a second apiece at 8 MiB/s. Copied one after the
    // other, 150 ms is about 1.2 MiB into the first file, and 700 ms about 1.6 MiB into the
    // second.
    QTest::newRow("in the middle of the first file") << 150 << qint64(8 * 1024 * 1024);
    QTest::newRow("in the middle of the second file") << 700 << qint64(8 * 1024 * 1024);
}

void TestDeclarationFolder::cancelLeavesNothing()
{
    QFETCH(int, afterMs);
    QFETCH(qint64, pace);

    QTemporaryDir root;
    const QString directory = root.filePath(u"chosen"_s) + u'/';
    // An earlier save stands in the directory, so the final comparison also shows that a cancel
    // removes nothing but its own work.
    QVERIFY(QDir().mkpath(directory + u"earlier"_s));
    QVERIFY(writeAll(directory + u"earlier/a.xml"_s, "earlier"));
    QTemporaryDir sources;
    QList<Storage::AttachmentCopy> copies;
    for (const QString& name : {u"a.bin"_s, u"b.bin"_s}) {
        QVERIFY(writeAll(sources.filePath(name), QByteArray(4 * 1024 * 1024, 'x')));
        copies.append({sources.filePath(name), name, QString()});
    }
    const QStringList before = Tree(root.path());

    const Pace paced(pace);
    Storage::FolderRequest request{directory, FolderName, FileName, Declaration, copies};
    Storage::FolderProgress progress;
    // Set on this thread before the call, so the save sees the cancel from its very start; the
    // canceller thread then has nothing to do.
    if (afterMs == 0)
        progress.cancel = true;
    QElapsedTimer sinceCancel;
    std::thread canceller([&] {
        if (afterMs == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        // Started just before the flag is set, so the time measured covers the whole reaction to
        // the cancel.
        sinceCancel.start();
        progress.cancel = true;
    });
    const Storage::FolderResult result = Storage::WriteDeclarationFolder(request, progress);
    // The join comes before sinceCancel is read, as the other thread writes it. A std::thread
    // destroyed while still joinable would also end the program.
    canceller.join();

    QCOMPARE(int(result.outcome), int(Storage::FolderResult::Outcome::Canceled));
    // A count strictly between 0 and the total shows that the cancel fell in the middle of the
    // copying, neither before it began nor after it was done.
    if (afterMs > 0) {
        QVERIFY2(sinceCancel.elapsed() < 200, qPrintable(QString::number(sinceCancel.elapsed())));
        QVERIFY(progress.bytesDone.load() > 0);
        QVERIFY(progress.bytesDone.load() < progress.bytesTotal.load());
    }
    QCOMPARE(Tree(root.path()), before);
}

// From a fast source several copies run at once: every copy is whole under its own name, the
// failed ones are named in the order of the request, and the progress ends at the total.
void TestDeclarationFolder::fastSourcesCopiedAtOnce()
{
    QTemporaryDir root;
    const QString directory = root.filePath(u"chosen"_s) + u'/';
    QVERIFY(QDir().mkpath(directory));
    QTemporaryDir sources;
    QList<Storage::AttachmentCopy> copies;
    QList<QByteArray> contents;
    for (int i = 0; i < 8; ++i) {
        const QString name = u"附件%1.bin"_s.arg(i);
        // Each file has its own length, its own letter and one 'x' at its own offset: number 3 is
        // 6291459 bytes of 'd' with the 'x' at offset 3. Content that was swapped, cut short or
        // shifted between parallel copies cannot match.
        QByteArray content(6 * 1024 * 1024 + i, char('a' + i));
        content[i] = 'x';
        if (i == 2) {
            // Nothing is written for this one. The empty content marks it, like the folder below,
            // as a copy not to expect when the results are checked.
            content.clear(); // missing
        } else if (i == 5) {
            QVERIFY(QDir().mkpath(sources.filePath(name))); // a folder: refused
            content.clear();
        } else {
            QVERIFY(writeAll(sources.filePath(name), content));
        }
        contents << content;
        copies.append({sources.filePath(name), name, QString()});
    }
    Storage::FolderRequest request{directory, FolderName, FileName, Declaration, copies};
    Storage::FolderProgress progress;
    const Storage::FolderResult result = Storage::WriteDeclarationFolder(request, progress);

    QCOMPARE(int(result.outcome), int(Storage::FolderResult::Outcome::Saved));
    QCOMPARE(result.failedCopies.size(), 2);
    // Copies that run together may end in any order, yet number 2 has to be named before number 5,
    // as in the request.
    QVERIFY2(result.failedCopies.at(0).startsWith(copies.at(2).source + u"（"_s), qPrintable(result.failedCopies.at(0)));
    QVERIFY2(result.failedCopies.at(1).startsWith(copies.at(5).source + u"（"_s), qPrintable(result.failedCopies.at(1)));
    QStringList expected{FileName};
    for (int i = 0; i < copies.size(); ++i) {
        if (contents.at(i).isEmpty())
            continue;
        expected << copies.at(i).name;
        QVERIFY2(readAll(result.folder + copies.at(i).name) == contents.at(i), qPrintable(copies.at(i).name));
    }
    expected.sort();
    // Hidden files are listed too, so a temporary left in the finished folder would fail the
    // comparison. Both lists are sorted the same way because the order of a directory listing may
    // differ from that of QStringList::sort.
    QStringList made = QDir(result.folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    made.sort();
    QCOMPARE(made, expected);
    // The two sources that failed must not leave the progress short of its total.
    QCOMPARE(progress.bytesDone.load(), progress.bytesTotal.load());
}

// A cancel while several copies run at once stops them all and leaves nothing.
void TestDeclarationFolder::cancelWhileCopiesRunAtOnce()
{
    QTemporaryDir root;
    const QString directory = root.filePath(u"chosen"_s) + u'/';
    QVERIFY(QDir().mkpath(directory));
    QTemporaryDir sources;
    QList<Storage::AttachmentCopy> copies;
    // Six files of 16 MiB make 96 MiB. The cancel comes at 20 MiB, more than one file holds, so at
    // least two copies have begun by then and much is still to do.
    for (int i = 0; i < 6; ++i) {
        const QString name = u"b%1.bin"_s.arg(i);
        QVERIFY(writeAll(sources.filePath(name), QByteArray(16 * 1024 * 1024, char('0' + i))));
        copies.append({sources.filePath(name), name, QString()});
    }
    const QStringList before = Tree(root.path());
    Storage::FolderRequest request{directory, FolderName, FileName, Declaration, copies};
    Storage::FolderProgress progress;
    // Lets the canceller stop waiting when the save returns before 20 MiB are done. Without it, a
    // save that failed early would leave the loop running and the join below waiting forever.
    std::atomic<bool> ended{false};
    std::thread canceller([&] {
        while (!ended && progress.bytesDone.load() < 20 * 1024 * 1024)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        progress.cancel = true;
    });
    const Storage::FolderResult result = Storage::WriteDeclarationFolder(request, progress);
    // Has to come before the join, which waits for the loop that reads it.
    ended = true;
    canceller.join();

    QCOMPARE(int(result.outcome), int(Storage::FolderResult::Outcome::Canceled));
    QVERIFY(progress.bytesDone.load() < progress.bytesTotal.load());
    QCOMPARE(Tree(root.path()), before);
}

// In a folder about to be written into, a temporary of this program whose maker has ended goes;
// one whose maker runs, or that someone holds (a program of another machine on a shared folder),
// stays, as does everything that is not one of this program's temporaries.
void TestDeclarationFolder::staleTemporariesGo_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("file of an ended process") << u"ended file"_s << true;
    QTest::newRow("folder of an ended process, with copies") << u"ended folder"_s << true;
    QTest::newRow("file of this running process") << u"running file"_s << false;
    // The name carries the number of an ended process, so the lock alone must keep this file.
    QTest::newRow("file held by its maker") << u"held file"_s << false;
    // Copies lie directly in a temporary folder, so one that holds a further folder is left whole.
    QTest::newRow("folder of an ended process holding a folder") << u"nested folder"_s << false;
    QTest::newRow("link named like a temporary") << u"link"_s << false;
    // This name carries no process number, so it cannot be told from a user's own file and stays.
    QTest::newRow("an attachment named like the old copy name") << u"old name"_s << false;
}

void TestDeclarationFolder::staleTemporariesGo()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);

    QTemporaryDir root;
    const QString folder = root.filePath(u"folder"_s);
    const QString outside = root.filePath(u"outside.txt"_s);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeAll(outside, "outside"));
    QVERIFY(writeAll(folder + u"/keep.pdf"_s, "keep"));
    const qint64 ended = EndedProcess();
    // The number after the first dash is the process that made the temporary. The names built here
    // differ in that number alone, so it decides between ended and running.
    const QString endedName = u".quorvel-%1-7.part"_s.arg(ended);
    const QString ownName = u".quorvel-%1-7.part"_s.arg(qint64(::getpid()));
    QString name = endedName;
    int held = -1;
    if (kind == u"ended file") {
        QVERIFY(writeAll(folder + u'/' + name, QByteArray(1024 * 1024, 'p')));
    } else if (kind == u"ended folder" || kind == u"nested folder") {
        QVERIFY(QDir().mkpath(folder + u'/' + name));
        QVERIFY(writeAll(folder + u'/' + name + u"/a.pdf"_s, "a"));
        // A link among the copies: removing the folder has to delete the link itself and leave the
        // file it points to, which the last check confirms.
        QVERIFY(makeLink(outside, folder + u'/' + name + u"/b.pdf"_s));
        if (kind == u"nested folder")
            QVERIFY(QDir().mkpath(folder + u'/' + name + u"/sub"_s));
    } else if (kind == u"running file") {
        name = ownName;
        QVERIFY(writeAll(folder + u'/' + name, "mine"));
    } else if (kind == u"held file") {
        QVERIFY(writeAll(folder + u'/' + name, "held"));
        held = ::open(QFile::encodeName(folder + u'/' + name).constData(), O_RDONLY);
        // An flock lock belongs to the open file, not to the process. Another open of the same
        // file is therefore refused the lock even within this process, which lets the test play
        // the other program by itself.
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
    } else if (kind == u"link") {
        QVERIFY(makeLink(outside, folder + u'/' + name));
    } else {
        name = u".copy.part"_s;
        QVERIFY(writeAll(folder + u'/' + name, "an attachment"));
    }

    // The held descriptor is closed only after this call, since closing it gives up the lock.
    const int count = Storage::RemoveStaleTemporaries(folder);
    if (held >= 0)
        ::close(held);

    // A temporary folder counts as one, whatever number of copies went with it.
    QCOMPARE(count, removed ? 1 : 0);
    // The exists check follows links, so isSymLink is asked as well: a link still in place counts
    // as present even if its target were gone.
    QCOMPARE(QFileInfo::exists(folder + u'/' + name) || QFileInfo(folder + u'/' + name).isSymLink(), !removed);
    QCOMPARE(readAll(folder + u"/keep.pdf"_s), QByteArray("keep"));
    QCOMPARE(readAll(outside), QByteArray("outside"));
}

// The tests use files, processes and threads but no windows, so a QCoreApplication is enough and
// no display is needed.
QTEST_GUILESS_MAIN(TestDeclarationFolder)
#include "test_declaration_folder.moc"
