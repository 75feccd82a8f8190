// The list of saved declarations on its own: how its lines are read, how a path is remembered
// (trimmed comparison, lines kept byte for byte, appended in place or rewritten atomically), what
// a failure leaves, special files in its place, and many programs remembering at once.
#include "support/StorageTesting.h"

#include "storage/DurableFile.h"
#include "storage/DurableFileTesting.h"
#include "storage/SafeRead.h"
#include "storage/SavedFileList.h"
#include "storage/SavedFileListTesting.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace StorageTesting;
using Outcome = Storage::SavedFileList::Remembered::Outcome;

namespace {

// The bytes of a literal that holds NUL bytes, without its terminating NUL.
template <std::size_t N> QByteArray Bytes(const char (&literal)[N])
{
    // N counts the terminating NUL, so it is taken off here. The explicit length keeps inner NUL
    // bytes: "/a\0b\r\n" has N = 7 and gives 6 bytes, where a length found by searching for a NUL
    // would stop after "/a".
    return QByteArray(literal, qsizetype(N - 1));
}

// The number counts only the x characters: LongLine(100000) is 5 + 100,000 + 4 = 100,009 bytes,
// and it has no line end, so callers add their own.
QByteArray LongLine(int characters)
{
    return "/tmp/" + QByteArray(characters, 'x') + ".xml";
}

// Sets the write fault for the length of a scope. The destructor passes -1 and 0, so a fault can't
// reach the writes of a later test.
struct WriteFault
{
    WriteFault(qint64 bytes, int error) { Storage::SetWriteFaultForTesting(bytes, error); }
    ~WriteFault() { Storage::SetWriteFaultForTesting(-1, 0); }
};

// Names in the folder beyond the expected ones. An empty result shows that no lock file or
// half-made copy was left. Hidden covers names that begin with a dot, and System covers pipes,
// devices and links that point nowhere.
QStringList Others(const QString& folder, const QStringList& expected)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : expected)
        names.removeAll(name);
    return names;
}

// The highest resident memory of this process so far, which Linux reports in KiB. It never falls,
// so a difference of two calls shows only growth beyond every earlier peak.
long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Started as "--remember <list> <prefix> <count>": remembers <prefix>0 ... <prefix>count-1 and
// prints one line per failure; the concurrency test runs several of these at once.
int RememberMany(const QStringList& arguments)
{
    // Argument 0 is the program and 1 is the option, so the list's path is argument 2. main has
    // checked that there are five arguments before calling this.
    const Storage::SavedFileList list(arguments.at(2));
    const int count = arguments.at(4).toInt();
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const auto remembered = list.remember(arguments.at(3) + QString::number(i) + u".xml"_s);
        if (!remembered.ok()) {
            // Goes to standard output because the parent test shows exactly that stream when this
            // process ends with a code other than 0.
            std::fprintf(stdout, "%s\n", qPrintable(remembered.message));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

// Each test puts its own list at listPath(), or none, and works in the one folder m_dir, which all
// tests share. Qt Test calls a slot once for every row of the slot named like it with "_data", so
// every row has to find the folder empty, which is the work of cleanup().
class TestSavedFileList : public QObject
{
    Q_OBJECT

private slots:
    // Called by Qt Test after each test function and after each data row, also when a check failed
    // and the test returned early.
    void cleanup();

    void readsEveryLine_data();
    void readsEveryLine();
    void splitsAlikeInEveryPiece_data();
    void splitsAlikeInEveryPiece();
    void refusesWhatIsNoList_data();
    void refusesWhatIsNoList();

    void remembersOnce_data();
    void remembersOnce();
    void keepsEveryListedLine_data();
    void keepsEveryListedLine();
    void appendsInPlaceRewritesOnlyForOtherLineEnds();
    void linkedListIsUpdatedWhereItPoints_data();
    void linkedListIsUpdatedWhereItPoints();
    void failedUpdateLeavesTheList_data();
    void failedUpdateLeavesTheList();
    void lockHeldElsewhere_waitsThenSaysWhy();
    void lockLeftByAKilledProgram_data();
    void lockLeftByAKilledProgram();
    void manyAtOnce_everyPathListedOnce();
    void longList_costsLittle();

private:
    // Lives as long as the test object and is deleted with it. Processes started with --remember
    // leave main before such an object is made, and get the list's path as an argument instead.
    QTemporaryDir m_dir;
    QString listPath() const { return m_dir.filePath(u"SavePath.txt"_s); }
};

void TestSavedFileList::cleanup()
{
    // Every test starts from an empty folder.
    const QDir dir(m_dir.path());
    // System is needed here too: without it the named pipes and the links that point nowhere,
    // which some tests make, would stay for the next row.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // isDir() follows links, so a link to a folder has to be told apart. It is removed as a
        // link, and the folder it points to keeps its contents.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    // The lock tests set 300 ms, and lockHeldElsewhere_waitsThenSaysWhy leaves it set, so it is
    // put back here for the next test.
    Storage::SetListLockTimeoutForTesting(0);
}

void TestSavedFileList::readsEveryLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty file: no lines") << QByteArray() << QStringList{};
    // A line end closes a line even when nothing stands before it, but nothing after the last line
    // end counts as a further line. So "\r\n" is one blank line, not two and not none.
    QTest::newRow("only a line end: one blank line") << "\r\n"_ba << QStringList{QString()};
    QTest::newRow("CR LF, lone LF, lone CR, last line without end")
        << "/a\r\n/b\n/c\r/d"_ba << QStringList{u"/a"_s, u"/b"_s, u"/c"_s, u"/d"_s};
    // Only CR followed by LF is one end. Here LF ends "/a", and the CR after it ends a blank line
    // of its own, which gives three lines.
    QTest::newRow("LF CR is two line ends") << "/a\n\r/b"_ba << QStringList{u"/a"_s, QString(), u"/b"_s};
    QTest::newRow("blank lines and spaces kept")
        << "/a\r\n\r\n  /b \r\n"_ba << QStringList{u"/a"_s, QString(), u"  /b "_s};
    QTest::newRow("UTF-8 path") << u"/home/用户/项目20081205.xml\r\n"_s.toUtf8()
                                << QStringList{u"/home/用户/项目20081205.xml"_s};
    // Each of the two bytes gives one replacement character. This holds for the text that
    // readLines() returns; keepsEveryListedLine checks that such bytes stay unchanged in the file.
    QTest::newRow("bytes that are not UTF-8 become replacement characters")
        << "/d/\xff\xfe.xml\r\n"_ba << QStringList{u"/d/\uFFFD\uFFFD.xml"_s};
    QTest::newRow("a NUL byte in a line") << Bytes("/a\0b\r\n") << QStringList{QString::fromUtf8(Bytes("/a\0b"))};
}

void TestSavedFileList::readsEveryLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    QVERIFY(writeAll(listPath(), content));
    // Goes through the file, so splitting and decoding to text are checked together. The message
    // is shown if the read fails, before the lines are compared.
    const auto read = Storage::SavedFileList(listPath()).readLines();
    QVERIFY2(read.ok, qPrintable(read.message));
    QCOMPARE(read.lines, lines);
}

// The file is read in pieces: a line end, CR LF above all, that falls between two pieces ends the
// line as it would inside one piece.
void TestSavedFileList::splitsAlikeInEveryPiece_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("CR LF") << "/a.xml\r\n/b.xml\r\n"_ba;
    // Gives five lines: a blank one ended by CR, "/a", a blank one, "/b" ended by CR, and a blank
    // one ended by CR LF. The "\r\r\n" at the end must not be taken as three ends.
    QTest::newRow("lone CR and LF") << "\r/a\n\n/b\r\r\n"_ba;
    QTest::newRow("last line without end") << "/a\r\n/bc"_ba;
    // Whether a final CR stands alone or begins a CR LF is settled only by finish(), since another
    // piece could still bring the LF.
    QTest::newRow("CR at the end") << "/a\r"_ba;
}

void TestSavedFileList::splitsAlikeInEveryPiece()
{
    QFETCH(QByteArray, text);
    // The text split in one go is the reference for every way of cutting it.
    const QList<QByteArray> whole = Storage::SplitLines(text);
    // Both ends are included, so the first or the second piece is empty at times, and feeding
    // nothing must change nothing. The 3 bytes of "/a\r" are tried with 4 cuts, 0 to 3.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        QList<QByteArray> pieces;
        QList<Storage::LineEnd> ends;
        Storage::LineSplitter splitter([&](QByteArrayView line, Storage::LineEnd end) {
            // Copied, because a view doesn't keep the bytes it points to alive.
            pieces.append(line.toByteArray());
            ends.append(end);
        });
        splitter.feed(QByteArrayView(text).first(cut));
        splitter.feed(QByteArrayView(text).sliced(cut));
        // Needed for a last line without an end: after "/a\r\n/bc" only this call tells the
        // splitter that "/bc" is complete.
        splitter.finish();
        QCOMPARE(pieces, whole);
        // Byte by byte as well, the harshest cut.
        QList<QByteArray> bytewise;
        QList<Storage::LineEnd> bytewiseEnds;
        Storage::LineSplitter single([&](QByteArrayView line, Storage::LineEnd end) {
            bytewise.append(line.toByteArray());
            bytewiseEnds.append(end);
        });
        for (char c : text)
            single.feed(QByteArrayView(&c, 1));
        single.finish();
        QCOMPARE(bytewise, whole);
        // SplitLines gives no line ends to compare with, so the two ways of feeding are held
        // against each other. A CR LF cut in the middle must be reported as the same kind of end
        // in both.
        QCOMPARE(bytewiseEnds, ends);
    }
}

void TestSavedFileList::refusesWhatIsNoList_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << u"missing"_s << u"No such file or directory"_s;
    QTest::newRow("named pipe") << u"fifo"_s << u"不是普通文件，是命名管道（FIFO）"_s;
    QTest::newRow("link to a named pipe") << u"fifo link"_s << u"不是普通文件，是命名管道（FIFO）"_s;
    QTest::newRow("link to a device") << u"device"_s << u"不是普通文件，是字符设备"_s;
    QTest::newRow("folder") << u"folder"_s << u"不是普通文件，是文件夹（Is a directory）"_s;
}

// Reading ends at once with a message naming the list; remembering too, except that a missing
// list is made by the first save. Nothing is written into or beside the special file.
void TestSavedFileList::refusesWhatIsNoList()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // none
    if (kind != u"missing")
        QVERIFY(makeSpecial(kind, listPath()));
    // Taken after the special file is made, so whatever else was put into the folder for it is in
    // the picture as well.
    const QStringList before = Others(m_dir.path(), {});
    const Storage::SavedFileList list(listPath());

    // One timer covers both the read and the save, since opening a named pipe that has no partner
    // could block either of them.
    QElapsedTimer timer;
    timer.start();
    const auto read = list.readLines();
    QVERIFY(!read.ok);
    QCOMPARE(read.reason, reason);
    QVERIFY2(read.message.contains(listPath()) && read.message.contains(reason), qPrintable(read.message));

    const auto remembered = list.remember(u"/d/a.xml"_s);
    QVERIFY(timer.elapsed() < 5000); // a pipe never blocks
    // The one kind where reading and remembering differ: readLines() has just failed, yet the save
    // makes the list with the path as its only line.
    if (kind == u"missing") {
        QCOMPARE(remembered.outcome, Outcome::Appended);
        QCOMPARE(readAll(listPath()), "/d/a.xml\r\n"_ba);
        return;
    }
    QCOMPARE(remembered.outcome, Outcome::Failed);
    QCOMPARE(remembered.reason, reason);
    // The message speaks of reading, not of writing as in failedUpdateLeavesTheList, though it
    // comes from remember(): the save fails on the list it has to look through first.
    QCOMPARE(remembered.message, u"无法读取文件 "_s + listPath() + u"："_s + reason);
    QCOMPARE(Others(m_dir.path(), {}), before);
}

// The list as found before ("{P}": the path remembered, "-": no list) and after.
void TestSavedFileList::remembersOnce_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // Tells only whether the path was new. A list can be rewritten for its line ends while this is
    // false, as the row "listed last, LF" shows.
    QTest::addColumn<bool>("appended");

    QTest::newRow("no list yet") << QByteArray("-") << QByteArray("{P}\r\n") << true;
    QTest::newRow("empty list") << QByteArray("") << QByteArray("{P}\r\n") << true;
    QTest::newRow("other paths") << QByteArray("/a.xml\r\n/b.xml\r\n") << QByteArray("/a.xml\r\n/b.xml\r\n{P}\r\n")
                                 << true;
    // Every end becomes CR LF, and the unended "/b.xml" gets one before the new path. Without it
    // the two paths would run together into one line.
    QTest::newRow("LF lines, last unended")
        << QByteArray("/a.xml\n/b.xml") << QByteArray("/a.xml\r\n/b.xml\r\n{P}\r\n") << true;
    QTest::newRow("CR lines") << QByteArray("/a.xml\r/b.xml\r") << QByteArray("/a.xml\r\n/b.xml\r\n{P}\r\n")
                              << true;
    QTest::newRow("empty line kept") << QByteArray("/a.xml\r\n\r\n/b.xml\r\n")
                                     << QByteArray("/a.xml\r\n\r\n/b.xml\r\n{P}\r\n") << true;
    QTest::newRow("last line without its end")
        << QByteArray("/a/one.xml\r\n/b/two.xml") << QByteArray("/a/one.xml\r\n/b/two.xml\r\n{P}\r\n") << true;
    QTest::newRow("listed first") << QByteArray("{P}\r\n/a.xml\r\n") << QByteArray("{P}\r\n/a.xml\r\n") << false;
    // Nothing is added, but the LF ends are still turned into CR LF, and the outcome stays
    // AlreadyListed.
    QTest::newRow("listed last, LF") << QByteArray("/a.xml\n{P}\n") << QByteArray("/a.xml\r\n{P}\r\n") << false;
    // Blanks around a listed path are ignored in the comparison but kept in the file. The unended
    // "/a.xml" after it gets its CR LF even though no path is added.
    QTest::newRow("listed with blanks")
        << QByteArray("  {P} \t\r\n/a.xml") << QByteArray("  {P} \t\r\n/a.xml\r\n") << false;
    QTest::newRow("listed after a line of 100,000 characters")
        << LongLine(100000) + "\r\n{P}\r\n" << LongLine(100000) + "\r\n{P}\r\n" << false;
    // {PU} stands for the same path in capitals. The comparison heeds case, so it doesn't count as
    // listed.
    QTest::newRow("other case is another path") << QByteArray("{PU}\r\n") << QByteArray("{PU}\r\n{P}\r\n") << true;
}

void TestSavedFileList::remembersOnce()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, appended);

    // Neither this folder nor the file is ever made: remembering works on the path's text alone.
    const QString path = m_dir.filePath(u"太湖治理_20240305_153045/太湖治理20240305.xml"_s);
    // Fills in the path, which lies in the temporary folder, in both columns alike. The text is
    // taken by value because replace() changes it in place.
    const auto expand = [&](QByteArray text) {
        return text.replace("{PU}", path.toUpper().toUtf8()).replace("{P}", path.toUtf8());
    };
    if (before != "-")
        QVERIFY(writeAll(listPath(), expand(before)));
    const auto remembered = Storage::SavedFileList(listPath()).remember(path);
    QVERIFY2(remembered.ok(), qPrintable(remembered.message));
    QCOMPARE(remembered.outcome, appended ? Outcome::Appended : Outcome::AlreadyListed);
    QCOMPARE(readAll(listPath()), expand(after));
    // Neither the lock file nor a temporary copy may outlast a save, whether it appended, rewrote
    // or found the path listed.
    QCOMPARE(Others(m_dir.path(), {u"SavePath.txt"_s}), QStringList());
}

// Lines the program did not write, in any shape, stand as they were, byte for byte, and the new
// path follows as the last line.
void TestSavedFileList::keepsEveryListedLine_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("blank lines") << QByteArray("\r\n/a/one.xml\r\n   \r\n\r\n/b/two.xml\r\n");
    // These bytes are not valid UTF-8. Had the line been decoded and encoded again on its way,
    // replacement characters would stand in their place.
    QTest::newRow("lines in the system's old 8-bit encoding")
        << QByteArray("D:\\\xc9\xea\xb1\xa8\\\xcc\xab\xba\xfe.xml\r\n/a/one.xml\r\n");
    QTest::newRow("invalid UTF-8 bytes") << QByteArray("/a/\xff\xfe\xc3(\x80.xml\r\n");
    QTest::newRow("a line of 100,000 characters") << LongLine(100000) + "\r\n";
    QTest::newRow("a NUL byte in a line") << Bytes("/a/x\0y.xml\r\n");
    QTest::newRow("the last line without its end") << QByteArray("/a/one.xml\r\n/b/two.xml");
    // 60,000 lines of 43 bytes make 2,580,000 bytes.
    QTest::newRow("more lines than one piece of the read")
        << QByteArray("/earlier/a-long-name-of-a-declaration.xml\r\n").repeated(60000);
}

void TestSavedFileList::keepsEveryListedLine()
{
    QFETCH(QByteArray, content);
    QVERIFY(writeAll(listPath(), content));
    const QString path = u"/home/用户/太湖治理_20240305_153045/太湖治理20240305.xml"_s;
    const auto remembered = Storage::SavedFileList(listPath()).remember(path);
    QCOMPARE(remembered.outcome, Outcome::Appended);

    QByteArray expected = content;
    // The one change allowed to the old content: a last line without its end is closed, so that
    // the new path starts a line of its own.
    if (!expected.endsWith("\r\n"))
        expected += "\r\n";
    expected += path.toUtf8() + "\r\n";
    const QByteArray written = readAll(listPath());
    // The sizes come first, so that lost or doubled bytes show as two numbers. The check after it
    // says only that the contents differ.
    QCOMPARE(written.size(), expected.size());
    QVERIFY(written == expected);
}

// A list whose lines all end in CR LF is extended in place (its file stays the same file), and
// left alone when the path is listed; one with other line ends is written anew, once, keeping its
// permissions.
void TestSavedFileList::appendsInPlaceRewritesOnlyForOtherLineEnds()
{
    const Storage::SavedFileList list(listPath());
    QVERIFY(writeAll(listPath(), "/a.xml\r\n"));
    // Reading and writing for everyone. Under a usual umask a newly made file would not get these
    // by itself, so finding them after the rewrite shows that they were carried over.
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                             QFile::ReadOther | QFile::WriteOther;
    QVERIFY(QFile::setPermissions(listPath(), permissions));
    // The inode number tells the two kinds of update apart: appending keeps it, while writing a
    // new file and putting it in the list's place changes it.
    const ino_t first = inodeOf(listPath());

    QCOMPARE(list.remember(u"/b.xml"_s).outcome, Outcome::Appended);
    QCOMPARE(inodeOf(listPath()), first);
    // An unchanged time shows that finding the path listed writes nothing at all. The path is
    // given with blanks around it, so the trimming applies to the argument as well as to the
    // lines.
    const QDateTime modified = QFileInfo(listPath()).lastModified();
    QCOMPARE(list.remember(u" /b.xml "_s).outcome, Outcome::AlreadyListed);
    QCOMPARE(QFileInfo(listPath()).lastModified(), modified);
    QCOMPARE(readAll(listPath()), "/a.xml\r\n/b.xml\r\n"_ba);

    // A single LF among CR LF ends is enough to have the whole list written anew.
    QVERIFY(writeAll(listPath(), "/a.xml\n/b.xml\r\n"));
    QCOMPARE(list.remember(u"/c.xml"_s).outcome, Outcome::Appended);
    QVERIFY(inodeOf(listPath()) != first);
    QCOMPARE(readAll(listPath()), "/a.xml\r\n/b.xml\r\n/c.xml\r\n"_ba);
    // Qt also reports what the current user may do, as the ReadUser and WriteUser flags. They were
    // not part of the set above, so they are masked out before comparing.
    QCOMPARE(QFile::permissions(listPath()) & ~(QFile::ReadUser | QFile::WriteUser), permissions);
    QCOMPARE(Others(m_dir.path(), {u"SavePath.txt"_s}), QStringList());
}

// A list that the user made a link (to a list kept elsewhere) is read and updated where it points,
// extended in place with its own line ends; the link stays. One that points nowhere fails with one message naming
// the link, and nothing is made at its target.
void TestSavedFileList::linkedListIsUpdatedWhereItPoints_data()
{
    QTest::addColumn<QByteArray>("before"); // "-": the link points nowhere
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("CR LF ends") << QByteArray("/a.xml\r\n") << QByteArray("/a.xml\r\n/b.xml\r\n");
    // Unlike a plain list, a linked one isn't turned into CR LF: the new line takes the LF that
    // the list already uses.
    QTest::newRow("LF ends, kept") << QByteArray("/a.xml\n") << QByteArray("/a.xml\n/b.xml\n");
    QTest::newRow("LF ends, the last line unended")
        << QByteArray("/a.xml\n/c.xml") << QByteArray("/a.xml\n/c.xml\n/b.xml\n");
    QTest::newRow("already listed") << QByteArray("/b.xml\r\n") << QByteArray("/b.xml\r\n");
    QTest::newRow("points nowhere") << QByteArray("-") << QByteArray("-");
}

void TestSavedFileList::linkedListIsUpdatedWhereItPoints()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // A second folder, so that the list's real place and the link's place can be checked for
    // leftovers separately.
    QTemporaryDir elsewhere;
    const QString real = elsewhere.filePath(u"lists/SavePath.txt"_s);
    QVERIFY(QDir().mkpath(elsewhere.filePath(u"lists"_s)));
    if (before != "-")
        QVERIFY(writeAll(real, before));
    // Through a second link too: the chain is followed to the file.
    QVERIFY(QFile::link(real, elsewhere.filePath(u"via"_s)));
    QVERIFY(QFile::link(elsewhere.filePath(u"via"_s), listPath()));
    // 0 only fills the place when there is no file; that case returns before the number is
    // compared.
    const ino_t inode = before != "-" ? inodeOf(real) : 0;

    const auto remembered = Storage::SavedFileList(listPath()).remember(u"/b.xml"_s);
    // Gives the first step of the chain, not its end. It is still "via", so the link was neither
    // replaced by a file nor pointed straight at the list.
    QCOMPARE(QFileInfo(listPath()).symLinkTarget(), elsewhere.filePath(u"via"_s));
    QCOMPARE(Others(m_dir.path(), {u"SavePath.txt"_s}), QStringList());
    if (after == "-") {
        QCOMPARE(remembered.outcome, Outcome::Failed);
        QVERIFY2(remembered.message.startsWith(u"无法写入文件 "_s + listPath() + u"："_s), qPrintable(remembered.message));
        // The message starts with the link the caller knows and also names where that link leads.
        QVERIFY2(remembered.message.contains(elsewhere.filePath(u"via"_s)), qPrintable(remembered.message));
        QVERIFY(!QFileInfo::exists(real));
        return;
    }
    QVERIFY2(remembered.ok(), qPrintable(remembered.message));
    QCOMPARE(readAll(real), after);
    // Updated in place in every row, LF ends included, since a linked list isn't rewritten.
    QCOMPARE(inodeOf(real), inode);
    QCOMPARE(Others(elsewhere.filePath(u"lists"_s), {u"SavePath.txt"_s}), QStringList());
}

void TestSavedFileList::failedUpdateLeavesTheList_data()
{
    QTest::addColumn<QByteArray>("before"); // "-": no list yet
    QTest::addColumn<qint64>("failAfter");  // bytes the disk takes before it is full
    QTest::addColumn<int>("error");

    QTest::newRow("first save, disk full") << QByteArray("-") << qint64(0) << ENOSPC;
    QTest::newRow("append, disk full at once") << QByteArray("/a.xml\r\n\r\n/b.xml\r\n") << qint64(0) << ENOSPC;
    // The new line "/d/new.xml\r\n" has 12 bytes, of which 5, "/d/ne", get onto the disk. They
    // have to be taken off again for the list to be as before.
    QTest::newRow("append, disk full within the line") << QByteArray("/a.xml\r\n") << qint64(5) << ENOSPC;
    // Here the addition begins with the CR LF that the old last line lacks, so the 3 bytes written
    // are "\r\n/". That line end must be undone too.
    QTest::newRow("append after an unended line, file size limit")
        << QByteArray("/a.xml\r\n/b.xml") << qint64(3) << EFBIG;
    // 50,000 lines of 25 bytes, 1,250,000 bytes, grow to 1,300,000 with CR LF, so the fault falls
    // before the middle of the new copy. The old list must still be whole.
    QTest::newRow("rewrite, disk full in the middle")
        << QByteArray("/earlier/declaration.xml\n").repeated(50000) << qint64(600000) << ENOSPC;
}

void TestSavedFileList::failedUpdateLeavesTheList()
{
    QFETCH(QByteArray, before);
    QFETCH(qint64, failAfter);
    QFETCH(int, error);
    if (before != "-")
        QVERIFY(writeAll(listPath(), before));

    // Declared outside the block so that the result outlives the fault, which ends before the
    // checks begin.
    Storage::SavedFileList::Remembered remembered;
    {
        WriteFault fault(failAfter, error);
        remembered = Storage::SavedFileList(listPath()).remember(u"/d/new.xml"_s);
    }
    QCOMPARE(remembered.outcome, Outcome::Failed);
    QCOMPARE(remembered.reason, Storage::SystemError(error));
    QCOMPARE(remembered.message, u"无法写入文件 "_s + listPath() + u"："_s + Storage::SystemError(error));
    if (before == "-")
        QVERIFY(!QFileInfo::exists(listPath()));
    else
        QVERIFY(readAll(listPath()) == before);
    // Where there was no list, the folder must be empty again: a failed first save leaves no empty
    // list behind.
    QCOMPARE(Others(m_dir.path(), before == "-" ? QStringList() : QStringList{u"SavePath.txt"_s}), QStringList());
}

void TestSavedFileList::lockHeldElsewhere_waitsThenSaysWhy()
{
    QVERIFY(writeAll(listPath(), "/a.xml\r\n"));
    const Storage::SavedFileList list(listPath());
    // Takes the same lock file that remember() uses, standing in for another program in the middle
    // of an update.
    QLockFile other(list.lockPath());
    QVERIFY(other.tryLock(0));
    Storage::SetListLockTimeoutForTesting(300);

    QElapsedTimer timer;
    timer.start();
    const auto remembered = list.remember(u"/b.xml"_s);
    // Allows 50 ms less than the timeout set above. A save that gave up at once would fail here.
    QVERIFY(timer.elapsed() >= 250);
    QCOMPARE(remembered.outcome, Outcome::Failed);
    QVERIFY2(remembered.reason.contains(u"另一个程序正在更新这个文件"_s) && remembered.reason.contains(list.lockPath()),
             qPrintable(remembered.reason));
    QVERIFY(remembered.message.startsWith(u"无法写入文件 "_s + listPath()));
    QCOMPARE(readAll(listPath()), "/a.xml\r\n"_ba);

    other.unlock();
    // The same object saves once the lock is free: a failed attempt leaves nothing in it that
    // hinders the next.
    QCOMPARE(list.remember(u"/b.xml"_s).outcome, Outcome::Appended);
    QCOMPARE(readAll(listPath()), "/a.xml\r\n/b.xml\r\n"_ba);
    QVERIFY(!QFileInfo::exists(list.lockPath()));
}

// A lock file that a killed program left empty (killed between making the file and writing its
// number into it) is taken over; an empty one made a moment ago may be a program just taking the
// lock, and is waited for.
void TestSavedFileList::lockLeftByAKilledProgram_data()
{
    // The test reads these words itself: a start of "running" fills the lock file with an owner, "
    // old" sets its time back, and "removal" adds the second lock file.
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("taken");
    QTest::newRow("empty, two seconds old") << u"empty old"_s << true;
    QTest::newRow("empty, just made") << u"empty new"_s << false;
    // Its number given again to a running program of the same name: this one stands for it.
    QTest::newRow("names a running program, six seconds old") << u"running old"_s << true;
    QTest::newRow("names a running program, just made") << u"running new"_s << false;
    // Killed while removing a stale lock: QLockFile's own lock of that removal (".rmlock") stays.
    QTest::newRow("stale, its removal's lock left two seconds ago") << u"running old, removal old"_s << true;
    // The lock itself is old enough to be taken over, but the fresh ".rmlock" says that someone
    // else may be removing it right now, so the save has to wait.
    QTest::newRow("stale, its removal just begun") << u"running old, removal new"_s << false;
}

void TestSavedFileList::lockLeftByAKilledProgram()
{
    QFETCH(QString, left);
    QFETCH(bool, taken);

    QVERIFY(writeAll(listPath(), "/a.xml\r\n"));
    const Storage::SavedFileList list(listPath());
    // The form in which QLockFile notes an owner: process number, program name and host name, a
    // line each. With this test's own number the owner is sure to be running, so only the age of
    // the file can make the lock stale.
    const QByteArray owner = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                             QFile::encodeName(QCoreApplication::applicationFilePath()) + '\n' +
                             QSysInfo::machineHostName().toUtf8() + '\n';
    QVERIFY(writeAll(list.lockPath(), left.startsWith(u"running"_s) ? owner : QByteArray()));
    if (left.contains(u" old"_s)) {
        QFile file(list.lockPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // An empty file counts as left behind sooner than one that names a running program, hence
        // 2 seconds for the one and 6 for the other.
        const int age = left == u"empty old"_s ? 2 : 6;
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime));
    }
    if (left.contains(u"removal"_s)) {
        const QString removing = list.lockPath() + u".rmlock"_s;
        QVERIFY(writeAll(removing, QByteArray()));
        if (left.endsWith(u"removal old"_s)) {
            QFile file(removing);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-2), QFileDevice::FileModificationTime));
        }
    }
    Storage::SetListLockTimeoutForTesting(300);

    QElapsedTimer timer;
    timer.start();
    const auto remembered = list.remember(u"/b.xml"_s);
    Storage::SetListLockTimeoutForTesting(0);
    if (taken) {
        QVERIFY2(remembered.ok(), qPrintable(remembered.message));
        // Less than the timeout: the stale lock was taken over, not waited out.
        QVERIFY(timer.elapsed() < 300);
        QCOMPARE(readAll(listPath()), "/a.xml\r\n/b.xml\r\n"_ba);
    } else {
        QCOMPARE(remembered.outcome, Outcome::Failed);
        QCOMPARE(readAll(listPath()), "/a.xml\r\n"_ba);
    }
}

// Programs and threads saving at once: every path is listed, each once, and no line is torn.
void TestSavedFileList::manyAtOnce_everyPathListedOnce()
{
    // 6 processes and 4 threads with 30 paths each add 300 lines; with the earlier one the list
    // ends at 301.
    constexpr int Processes = 6;
    constexpr int Threads = 4;
    constexpr int PerWriter = 30;
    QVERIFY(writeAll(listPath(), "/earlier.xml\n")); // the first update rewrites the list
    const QString prefix = m_dir.filePath(u"声明"_s);

    std::vector<std::unique_ptr<QProcess>> processes;
    for (int p = 0; p < Processes; ++p) {
        auto process = std::make_unique<QProcess>();
        // Starts this same program again; main sends these arguments to RememberMany, which adds
        // the number and ".xml" to the prefix.
        process->start(QCoreApplication::applicationFilePath(),
                       {u"--remember"_s, listPath(), prefix + u"-p%1-"_s.arg(p), QString::number(PerWriter)});
        processes.push_back(std::move(process));
    }
    std::vector<std::thread> threads;
    // Failures are only counted in the threads and checked by the main thread once all have been
    // joined.
    std::atomic<int> failures{0};
    for (int t = 0; t < Threads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            const Storage::SavedFileList list(listPath());
            for (int i = 0; i < PerWriter; ++i) {
                // Every path twice: the second time it is found listed.
                const QString path = prefix + u"-t%1-%2.xml"_s.arg(t).arg(i);
                if (list.remember(path).outcome != Outcome::Appended ||
                    list.remember(path).outcome != Outcome::AlreadyListed)
                    ++failures;
            }
        });
    }
    // Joined before any check that can fail: a failed QVERIFY returns from the function, and
    // destroying a thread that was not joined would end the whole program.
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& process : processes) {
        QVERIFY(process->waitForFinished(60000));
        QVERIFY2(process->exitCode() == 0, process->readAllStandardOutput().constData());
    }
    QCOMPARE(failures.load(), 0);

    const QList<QByteArray> lines = Storage::SplitLines(readAll(listPath()));
    QSet<QByteArray> expected{"/earlier.xml"};
    for (int p = 0; p < Processes; ++p)
        for (int i = 0; i < PerWriter; ++i)
            expected.insert((prefix + u"-p%1-%2.xml"_s.arg(p).arg(i)).toUtf8());
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < PerWriter; ++i)
            expected.insert((prefix + u"-t%1-%2.xml"_s.arg(t).arg(i)).toUtf8());
    // Size and set together prove "each once": a path listed twice would leave the set equal but
    // make 302 lines, and a torn line would change the set.
    QCOMPARE(lines.size(), expected.size());
    QCOMPARE(QSet<QByteArray>(lines.cbegin(), lines.cend()), expected);
    QVERIFY(readAll(listPath()).endsWith("\r\n") && !readAll(listPath()).contains("\n\n"));
    QCOMPARE(Others(m_dir.path(), {u"SavePath.txt"_s}), QStringList());
}

// A list of 1,000,000 lines is read streaming and extended in place: a save costs a read of the
// file, not a rewrite, and little memory. (Timed in bench/bench_storage.cpp; the bounds here are
// loose, for slow and instrumented builds.)
void TestSavedFileList::longList_costsLittle()
{
    {
        // The block closes the file before the list is used, so that everything written has
        // reached it.
        QFile file(listPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray block;
        for (int i = 0; i < 1000000; ++i) {
            block += "/home/user/declarations/project_" + QByteArray::number(i) + "/project20081205.xml\r\n";
            // Written in pieces of about 1 MiB, which keeps this preparation from raising the
            // memory peak that is measured later.
            if (block.size() > (1 << 20)) {
                QCOMPARE(file.write(block), block.size());
                block.clear();
            }
        }
        QCOMPARE(file.write(block), block.size());
    }
    const ino_t inode = inodeOf(listPath());
    const qint64 size = QFileInfo(listPath()).size();
    // Taken after the list is made, so the memory used for making it doesn't count as growth.
    const long peakBefore = PeakRssKiB();
    const Storage::SavedFileList list(listPath());

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(list.remember(u"/home/user/declarations/new/new.xml"_s).outcome, Outcome::Appended);
    // The last of the generated lines, so the search has to go through nearly the whole list
    // before it finds the path.
    QCOMPARE(list.remember(u"/home/user/declarations/project_999999/project20081205.xml"_s).outcome,
             Outcome::AlreadyListed);
    const qint64 elapsed = timer.elapsed();
    const long grown = PeakRssKiB() - peakBefore;
    qInfo("two saves into a list of 1,000,000 lines (%lld MB): %lld ms, peak memory +%ld KiB", size >> 20,
          elapsed, grown);
    QCOMPARE(inodeOf(listPath()), inode);
    // Two saves, but only the first adds a line: 35 characters and CR LF, 37 bytes. The -1 leaves
    // out the literal's terminating NUL.
    QCOMPARE(QFileInfo(listPath()).size(), size + qint64(sizeof("/home/user/declarations/new/new.xml\r\n") - 1));
    // 20 MiB, while the list is about 57 MiB: holding the whole file in memory would go beyond it.
    QVERIFY2(grown < 20 * 1024, qPrintable(u"%1 KiB"_s.arg(grown)));
    QVERIFY2(elapsed < 10000, qPrintable(u"%1 ms"_s.arg(elapsed)));
}

int main(int argc, char** argv)
{
    // Made before both branches, since the tests ask it for the program's path in order to start
    // further processes and to fill a lock file.
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Decided before qExec sees the arguments, because Qt Test would take --remember for an option
    // of its own. The five are the program, the option, the list, the prefix and the count.
    if (arguments.size() == 5 && arguments.at(1) == u"--remember")
        return RememberMany(arguments);
    TestSavedFileList test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_saved_file_list.moc"
