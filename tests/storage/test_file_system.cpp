// The storage unit on the system under it, through what the program uses: written on Qt alone so
// that it runs unchanged on Linux and on Windows (under Wine here), where the other storage tests
// need POSIX (fork, FIFOs, permission bits).
#include "storage/ChineseText.h"
#include "storage/DeclarationFolder.h"
#include "storage/DurableFile.h"
#include "storage/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;
namespace System = Storage::System;
namespace Text = Storage::ChineseText;
using Stop = Text::Converted::Stop;

namespace {

// An unreadable file yields a marker and not an empty array, so a comparison with the expected
// bytes fails and shows why, even where empty content would have matched.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// True only when the file took every byte. The QFile is closed as the function returns, so the
// code under test meets a finished file with no handle of ours on it.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QStringList Entries(const QString& folder)
{
    // Hidden and System are asked for because temporary names begin with a dot; without them a
    // leftover would go unseen on Linux. Sorting by name lets callers compare whole lists.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A temporary name of a process that cannot run (numbers past any system's process numbers).
QString DeadOwnersName(int sequence)
{
    return u".quorvel-99999999999-%1.part"_s.arg(sequence);
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which supply the rows
// for the test of the same name. Such a test runs once per row, and each run makes its own
// temporary folder, so rows do not affect each other.
class TestFileSystem : public QObject
{
    Q_OBJECT

private slots:
    void durableWriteReplacesTheFile();
    void staleTemporariesGoUnlessHeld_data();
    void staleTemporariesGoUnlessHeld();
    void folderTakesAFreeName();
    void copyOnlyFromInsideTheFolder_data();
    void copyOnlyFromInsideTheFolder();
    void chineseTextPieceByPiece_data();
    void chineseTextPieceByPiece();
};

// Over an earlier file that a reader holds open for a moment more (the list read by one program
// while another saves): Windows refuses to replace a file while it is open, and the rename is
// tried again until the reader is done.
void TestFileSystem::durableWriteReplacesTheFile()
{
    QTemporaryDir temp;
    const QString target = temp.filePath(u"申报书.xml"_s);
    QVERIFY(WriteAll(target, "earlier"));
    System::Status status;
    const System::Handle reader = System::OpenRegularForReading(target, status);
    QVERIFY(reader != System::NoHandle);
    QCOMPARE(status.size, qint64(7));

    // The reader closes on a second thread because WriteFileDurably keeps this one busy. From here
    // to the join there must be no QVERIFY: it returns on failure, and destroying a thread that is
    // still joinable ends the whole program.
    std::thread done([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)System::Close(reader);
    });
    // The length is passed because a QByteArray made from a plain C string would stop at the zero
    // byte.
    const QByteArray bytes("line one\r\nline two\n\x00\x1a end", 23);
    const Storage::WriteResult written = Storage::WriteFileDurably(target, bytes);
    done.join();
    QVERIFY2(written.ok, qPrintable(written.problem.message));
    QCOMPARE(ReadAll(target), bytes); // binary: no line end changed, no end-of-file byte taken
    // The target is the only entry left, so the temporary file is gone too.
    QCOMPARE(Entries(temp.path()), QStringList{u"申报书.xml"_s});
}

void TestFileSystem::staleTemporariesGoUnlessHeld_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // file, held file, folder, folder with folder
    QTest::addColumn<bool>("removed");
    QTest::newRow("an ended program's file") << DeadOwnersName(1) << u"file"_s << true;
    QTest::newRow("an ended program's folder of files") << DeadOwnersName(2) << u"folder"_s << true;
    QTest::newRow("a file its maker still holds") << DeadOwnersName(3) << u"held file"_s << false;
    // The only difference from the removed folder above is the inner folder, so that alone must
    // keep the cleanup away.
    QTest::newRow("a folder holding a folder") << DeadOwnersName(4) << u"folder with folder"_s << false;
    // Named with this process's own number: the owner is alive, so the file stays although nobody
    // holds it open.
    QTest::newRow("this running program's file")
        << u".quorvel-%1-7.part"_s.arg(System::ProcessId()) << u"file"_s << false;
    QTest::newRow("not a temporary name") << u".quorvel-x.part"_s << u"file"_s << false;
}

void TestFileSystem::staleTemporariesGoUnlessHeld()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QTemporaryDir temp;
    const QString path = temp.filePath(name);
    System::Handle held = System::NoHandle;
    if (kind == u"held file"_s) {
        // The name is a dead owner's, as in the first row; only the open handle can save the file.
        // It therefore stays open across the first cleanup below.
        held = System::CreateExclusive(path, 0600);
        QVERIFY(held != System::NoHandle);
    } else if (kind.startsWith(u"folder"_s)) {
        // Both folder kinds come through here and get a file inside, so a removed folder was not
        // an empty one.
        QVERIFY(QDir(temp.path()).mkdir(name));
        QVERIFY(WriteAll(path + u"/copy.bin"_s, "part"));
        if (kind == u"folder with folder"_s)
            QVERIFY(QDir(path).mkdir(u"inner"_s));
    } else {
        QVERIFY(WriteAll(path, "part"));
    }
    // An ordinary neighbour that must outlive the cleanup in every row.
    QVERIFY(WriteAll(temp.filePath(u"keep.txt"_s), "kept"));

    // The count is of entries in the folder given: a temporary folder with its file in it counts
    // as 1, not 2.
    QCOMPARE(Storage::RemoveStaleTemporaries(temp.path()), removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(path), !removed);
    QVERIFY(QFileInfo::exists(temp.filePath(u"keep.txt"_s)));
    if (held != System::NoHandle) {
        QVERIFY(System::Close(held));
        QCOMPARE(Storage::RemoveStaleTemporaries(temp.path()), 1); // let go of, it is stale
    }
}

// Two saves of one name, and a file standing at the third: each save takes a name of its own.
void TestFileSystem::folderTakesAFreeName()
{
    QTemporaryDir temp;
    const QString directory = temp.path() + u'/';
    // A plain file takes the third name, so the saves go to 项目, then 项目_2, then past the occupied
    // 项目_3 to 项目_4.
    QVERIFY(WriteAll(directory + u"项目_3"_s, "a file"));
    const QString attachment = directory + u"图纸.bin"_s;
    QVERIFY(WriteAll(attachment, QByteArray(3 * 1024 * 1024, 'z')));
    QStringList placed;
    for (int save = 0; save < 3; ++save) {
        Storage::FolderRequest request;
        request.directory = directory;
        request.folderName = u"项目"_s;
        request.fileName = u"项目.xml"_s;
        request.declaration = "<declaration/>\n";
        request.copies = {{attachment, u"图纸.bin"_s, QString()}};
        Storage::FolderProgress progress;
        const Storage::FolderResult result = Storage::WriteDeclarationFolder(request, progress);
        QVERIFY2(result.outcome == Storage::FolderResult::Outcome::Saved, qPrintable(result.problem.message));
        QCOMPARE(ReadAll(result.declarationPath), QByteArray("<declaration/>\n"));
        // The name is appended directly, which relies on result.folder ending in a separator.
        QCOMPARE(ReadAll(result.folder + u"图纸.bin"_s).size(), 3 * 1024 * 1024);
        placed << QDir(result.folder).dirName();
    }
    QCOMPARE(placed, (QStringList{u"项目"_s, u"项目_2"_s, u"项目_4"_s}));
    QCOMPARE(ReadAll(directory + u"项目_3"_s), QByteArray("a file"));
    // The whole listing is compared, so a temporary folder left by any of the three saves would
    // show up here.
    QCOMPARE(Entries(directory), (QStringList{u"图纸.bin"_s, u"项目"_s, u"项目_2"_s, u"项目_3"_s, u"项目_4"_s}));
}

void TestFileSystem::copyOnlyFromInsideTheFolder_data()
{
    QTest::addColumn<QString>("source"); // relative to the test's folder
    QTest::addColumn<QString>("within");
    QTest::addColumn<bool>("copied");
    QTest::newRow("a file of the folder") << u"received/scan.pdf"_s << u"received"_s << true;
    QTest::newRow("out through ..") << u"received/../secret.txt"_s << u"received"_s << false;
    // "received2" begins with "received", so a bare comparison of path prefixes would wrongly let
    // this one through.
    QTest::newRow("a folder whose name begins the same") << u"received2/scan.pdf"_s << u"received"_s << false;
    // The row is added only where paths ignore letter case; elsewhere RECEIVED would name a folder
    // that was not made.
    if (System::PathCase() == Qt::CaseInsensitive)
        QTest::newRow("the folder named in other letter case") << u"received/scan.pdf"_s << u"RECEIVED"_s << true;
}

void TestFileSystem::copyOnlyFromInsideTheFolder()
{
    QFETCH(QString, source);
    QFETCH(QString, within);
    QFETCH(bool, copied);
    QTemporaryDir temp;
    QVERIFY(QDir(temp.path()).mkdir(u"received"_s));
    QVERIFY(QDir(temp.path()).mkdir(u"received2"_s));
    QVERIFY(WriteAll(temp.filePath(u"received/scan.pdf"_s), "scan"));
    QVERIFY(WriteAll(temp.filePath(u"received2/scan.pdf"_s), "other"));
    // The files outside the folder really exist, so a refusal cannot come from a missing source.
    QVERIFY(WriteAll(temp.filePath(u"secret.txt"_s), "secret"));

    Storage::CopyOptions options;
    options.within = temp.filePath(within);
    const QString target = temp.filePath(u"copy.bin"_s);
    const Storage::WriteResult result = Storage::CopyFileDurably(temp.filePath(source), target, options);
    QCOMPARE(result.ok, copied);
    QCOMPARE(QFileInfo::exists(target), copied);
    // The sentence is checked as well as the failure, so a copy that fails for another reason does
    // not pass as a refusal.
    if (!copied)
        QVERIFY2(result.problem.message.startsWith(u"是指向申报文件夹之外的链接"_s),
                 qPrintable(result.problem.message));
}

// The converter the record store hands libxml2's pieces to: a piece may end inside a character,
// the output may run out of room, and what does not convert is named by where it stands.
void TestFileSystem::chineseTextPieceByPiece_data()
{
    // `room` is the output space in bytes. `read` counts the input bytes used up, which is also
    // the place of the character that stopped the conversion; `out` is what was written before it.
    QTest::addColumn<bool>("encode");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("read");
    QTest::addColumn<QByteArray>("out");

    const auto code = [](Stop stop) { return int(stop); };
    QTest::newRow("GBK read whole") << false << QByteArray("GBK") << QByteArray("A\xCD\xF5\xB5\xA5") << 64
                                    << code(Stop::Done) << 5 << QByteArray("A王单");
    // Two bytes make 王, and the lone B5 is not counted as read: the caller has to offer it again
    // in front of the next piece.
    QTest::newRow("GBK piece ends inside a character")
        << false << QByteArray("GBK") << QByteArray("\xCD\xF5\xB5") << 64 << code(Stop::Incomplete) << 2
        << QByteArray("王");
    QTest::newRow("GB18030 piece ends inside four bytes")
        << false << QByteArray("GB18030") << QByteArray("a\x94\x39\xFC") << 64 << code(Stop::Incomplete) << 1
        << QByteArray("a");
    QTest::newRow("GB18030 four bytes of another plane")
        << false << QByteArray("GB18030") << QByteArray("\x94\x39\xFC\x36\x95\x32\x82\x36") << 64 << code(Stop::Done)
        << 8 << QByteArray("😀𠀀");
    QTest::newRow("GB18030 a byte no character begins with")
        << false << QByteArray("GB18030") << QByteArray("ok\x80rest") << 64 << code(Stop::Invalid) << 2
        << QByteArray("ok");
    // 王 takes 3 bytes in UTF-8, so 1 of the 4 is left and the second one does not fit. It is
    // neither written in part nor counted as read.
    QTest::newRow("GBK output full") << false << QByteArray("GBK") << QByteArray("\xCD\xF5\xCD\xF5") << 4
                                     << code(Stop::OutputFull) << 2 << QByteArray("王");
    // Read is 3 + 3 + 1 = 7 bytes of UTF-8, written 2 + 2 + 1 = 5. The literal is split because
    // the A would otherwise be taken as another digit of the \xA3 escape.
    QTest::newRow("GB2312 written") << true << QByteArray("GB2312") << QByteArray("环保A") << 64
                                    << code(Stop::Done) << 7 << QByteArray("\xBB\xB7\xB1\xA3" "A");
    // Read stops at 3, the UTF-8 length of 王, which is where 喆 begins.
    QTest::newRow("GB2312 lacks 喆") << true << QByteArray("GB2312") << QByteArray("王喆") << 64
                                      << code(Stop::Unencodable) << 3 << QByteArray("\xCD\xF5");
    // Also shows that the converter accepts EUC-CN as an encoding name.
    QTest::newRow("GB2312 lacks the euro sign") << true << QByteArray("EUC-CN") << QByteArray("1€") << 64
                                                << code(Stop::Unencodable) << 1 << QByteArray("1");
    QTest::newRow("GBK has 喆, not an emoji") << true << QByteArray("GBK") << QByteArray("喆😀") << 64
                                               << code(Stop::Unencodable) << 3 << QByteArray("\x86\xB4");
    QTest::newRow("GB18030 writes an emoji") << true << QByteArray("GB18030") << QByteArray("😀") << 64
                                             << code(Stop::Done) << 4 << QByteArray("\x94\x39\xFC\x36");
    // E5 96 are the first two bytes of a three-byte character, so they wait for the next piece and
    // are not reported as invalid.
    QTest::newRow("UTF-8 piece ends inside a character")
        << true << QByteArray("GBK") << QByteArray("王\xE5\x96") << 64 << code(Stop::Incomplete) << 3
        << QByteArray("\xCD\xF5");
    // The first 王 takes 2 of the 3 bytes in GBK; the second needs 2 and only 1 is left.
    QTest::newRow("GBK no room for the next character")
        << true << QByteArray("GBK") << QByteArray("王王") << 3 << code(Stop::OutputFull) << 3 << QByteArray("\xCD\xF5");
}

void TestFileSystem::chineseTextPieceByPiece()
{
    QFETCH(bool, encode);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, in);
    QFETCH(int, room);
    QFETCH(int, stop);
    QFETCH(int, read);
    QFETCH(QByteArray, out);

    QVERIFY(Text::Knows(encoding.constData()));
    // The buffer is exactly as long as the room announced, and only the first `written` bytes of
    // it are compared below.
    QByteArray made(room, '\0');
    const Text::Converted converted = encode ? Text::Encode(encoding.constData(), in, made.data(), room)
                                             : Text::Decode(encoding.constData(), in, made.data(), room);
    QCOMPARE(int(converted.stop), stop);
    // The cast is needed because QCOMPARE wants both sides of one type.
    QCOMPARE(converted.read, qsizetype(read));
    QCOMPARE(made.left(converted.written), out);
}

QTEST_GUILESS_MAIN(TestFileSystem)
#include "test_file_system.moc"
