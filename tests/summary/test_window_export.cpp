// The window's summary export: the menu item, the save dialog, the replace question, the progress
// window and its "取消", and the messages, all answered through the dialog recorder.
#include "app/Commands.h"
#include "forms/UnitMainSummary.h"
#include "platform/Application.h"
#include "storage/AppLocations.h"
#include "storage/AppLocationsTesting.h"
#include "testing/DialogRecorder.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using Platform::DialogRecorder;
using Platform::DialogRequest;

namespace {

// The name is appended as it is, so an empty name gives the path of the whole sample folder with a
// slash at its end; folderAsTheCommandLineWritesIt uses it that way.
QString Data(const QString& name)
{
    return QStringLiteral(QUORVEL_TEST_DATA) + u"/folders/"_s + name;
}

// Names only, sorted, hidden ones included and subfolders not entered. Two listings are equal only
// when the same names are there, so a temporary file left beside the table shows up.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Qt Test runs the slots in the order declared, with init and cleanup around each function and
// each data row. Answers are queued on the recorder before the export is called, because the call
// asks for its dialogs and finishes before it returns.
class TestWindowExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exportsTheSavedFiles_data();
    void exportsTheSavedFiles();
    void longExportOffTheWindowsThread();
    void folderAsTheCommandLineWritesIt();
    void replaceOnlyWhenAsked();
    void emptyListTellsSo();
    void menuItem();
    void realProgressWindow();

private:
    void writeList(const QStringList& paths);
    // Destroying the object deletes the folder from disk, so each test starts without the files of
    // the one before.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The temporary folder plays the executable's folder, and the saved list in it names three
// samples: two that can be read and one damaged. The counts expected by exportsTheSavedFiles
// follow from this list.
void TestWindowExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR) + u"/data/Quorvel.xml"_s, m_dir->filePath(u"Quorvel.xml"_s)));
    AppLocations::SetExecutableFolderForTesting(m_dir->path());
    writeList({Data(u"a/point_source.xml"_s), Data(u"b/deep/public_welfare.xml"_s), Data(u"d/damaged.xml"_s)});
}

// The testing folder is reset before the directory is deleted, so AppLocations is not left naming
// a folder that is gone.
void TestWindowExport::cleanup()
{
    AppLocations::SetExecutableFolderForTesting({});
    m_dir.reset();
}

// Replaces the list written by init. Every path ends in CR LF, the last one too, so an empty list
// gives a file holding one blank line, not a file of zero bytes.
void TestWindowExport::writeList(const QStringList& paths)
{
    QFile list(m_dir->filePath(u"SavePath.txt"_s));
    QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write((paths.join(u"\r\n"_s) + u"\r\n"_s).toUtf8());
}

// "chosen" is what the save dialog answers, "written" the file that must then exist, and "seeAlso"
// the place the final message names for the unread files: a sheet inside an xlsx, a second file
// beside a csv. The upper-case row checks that the suffix is recognised in any case and kept as
// typed; a name without one gets .xlsx.
void TestWindowExport::exportsTheSavedFiles_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("seeAlso");
    QTest::newRow("xlsx") << u"表.xlsx"_s << u"表.xlsx"_s << u"工作表“未能读取”"_s;
    QTest::newRow("csv") << u"表.CSV"_s << u"表.CSV"_s << u"表-未能读取.CSV"_s;
    QTest::newRow("no suffix: xlsx") << u"表"_s << u"表.xlsx"_s << u"工作表“未能读取”"_s;
}

void TestWindowExport::exportsTheSavedFiles()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QString, seeAlso);
    DialogRecorder dialogs;
    dialogs.answerSave(m_dir->filePath(chosen));
    dialogs.answerMessage(Platform::MsgResult::Ok);
    QVERIFY(ExportSummaryTable());
    QVERIFY(dialogs.unexpected().isEmpty());
    QVERIFY(QFile::exists(m_dir->filePath(written)));

    // A short export shows no progress window: the save dialog, then the outcome.
    const QList<DialogRequest> requests = dialogs.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).kind, DialogRequest::Kind::SaveFile);
    QVERIFY(requests.at(0).text.contains(u"*.xlsx"_s));
    QVERIFY(requests.at(0).text.contains(u"*.csv"_s));
    QCOMPARE(requests.at(1).kind, DialogRequest::Kind::MessageBox);
    QCOMPARE(requests.at(1).icon, Platform::MsgIcon::Information);
    // The three listed paths add up here: 2 read, 0 skipped, and the damaged file as the 1 that
    // failed.
    QVERIFY2(requests.at(1).text.contains(u"读取 2 份申报书，跳过 0 个文件，1 个文件未能读取"_s),
             qPrintable(requests.at(1).text));
    QVERIFY2(requests.at(1).text.contains(seeAlso), qPrintable(requests.at(1).text));
}

// A folder of many declarations: the table is written on a thread of its own while the window
// answers the display; the progress window shows what has been read, and "取消" at its first step
// leaves no table, no temporary file and no message.
void TestWindowExport::longExportOffTheWindowsThread()
{
    const QString folder = m_dir->filePath(u"received"_s);
    QVERIFY(QDir().mkpath(folder));
    // The names run from 0000.xml to 1499.xml, padded to four digits. The count of 1500 comes back
    // below as the total of the last progress step and in the message.
    for (int n = 0; n < 1500; ++n)
        QVERIFY(QFile::copy(Data(u"a/point_source.xml"_s), folder + u"/%1.xml"_s.arg(n, 4, 10, QChar(u'0'))));
    const QString out = m_dir->filePath(u"表.csv"_s);
    {
        // The inner block destroys this recorder before the next is made, so the second run starts
        // with empty records and the dialog providers are restored in the right order.
        DialogRecorder dialogs;
        dialogs.answerFolder(folder);
        dialogs.answerSave(out);
        dialogs.answerProgress(1);
        // Taken after the source folder is made and just before the export, so a difference
        // afterwards is the export's doing.
        const QStringList before = Entries(m_dir->path());
        QVERIFY(!ExportFolderTable(0));
        QCOMPARE(Entries(m_dir->path()), before);
        QCOMPARE(dialogs.progressWindows().size(), 1);
        QCOMPARE(dialogs.progressWindows().at(0).caption, u"汇总导出表格"_s);
        QVERIFY(dialogs.progressWindows().at(0).canceled);
        QVERIFY(dialogs.progressWindows().at(0).closed);
        QVERIFY(dialogs.messages().isEmpty());
        QVERIFY(dialogs.unexpected().isEmpty());
    }
    DialogRecorder dialogs;
    dialogs.answerFolder(folder);
    dialogs.answerSave(out);
    dialogs.answerMessage(Platform::MsgResult::Ok);
    // A timer of the window's thread fires only while that thread runs its event loop.
    qint64 answered = 0;
    // The timer belongs to this thread and its lambda runs here too, so the plain counter needs no
    // lock.
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&answered] { ++answered; });
    probe.start();
    const bool written = ExportFolderTable(0);
    probe.stop();
    QVERIFY(written);
    QVERIFY2(answered > 0, "the window's thread did not answer while the table was written");
    const QList<Platform::ProgressRecord> progress = dialogs.progressWindows();
    QCOMPARE(progress.size(), 1);
    QVERIFY(!progress.at(0).steps.isEmpty());
    // A step is a pair of done and total; this checks the total of the last report.
    QCOMPARE(progress.at(0).steps.constLast().second, 1500);
    QVERIFY(progress.at(0).closed);
    QVERIFY2(dialogs.messages().constLast().contains(u"读取 1500 份申报书"_s), qPrintable(dialogs.messages().constLast()));
}

// "汇总文件夹…": a folder, then the table file; the table is the command line's for that folder.
void TestWindowExport::folderAsTheCommandLineWritesIt()
{
    const QString folder = Data(QString());
    const QString fromWindow = m_dir->filePath(u"窗口.csv"_s);
    const QString fromCommand = m_dir->filePath(u"命令.csv"_s);
    DialogRecorder dialogs;
    dialogs.answerFolder(folder);
    dialogs.answerSave(fromWindow);
    dialogs.answerMessage(Platform::MsgResult::Ok);
    QVERIFY(ExportFolderTable());
    QVERIFY(dialogs.unexpected().isEmpty());
    QCOMPARE(dialogs.requests().at(0).kind, DialogRequest::Kind::Folder);
    QCOMPARE(dialogs.requests().at(1).kind, DialogRequest::Kind::SaveFile);
    // The proposal takes the last folder name even though the path ends in a slash. It is only
    // recorded; the answer queued above is what the export receives.
    QCOMPARE(dialogs.requests().at(1).proposedName, u"folders汇总.xlsx"_s);
    QVERIFY2(dialogs.messages().constLast().contains(u"读取 3 份申报书，跳过 3 个文件，2 个文件未能读取"_s),
             qPrintable(dialogs.messages().constLast()));
    // Zero is expected although two files in the folder cannot be read: unread files alone do not
    // make the command fail.
    QCOMPARE(Commands::RunTableCommand(fromCommand, {folder}), 0);
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The helper gives an empty array for a file it cannot open, so without this check two missing
    // tables would compare as equal.
    QVERIFY(!read(fromWindow).isEmpty());
    QCOMPARE(read(fromWindow), read(fromCommand));
    QCOMPARE(read(m_dir->filePath(u"窗口-未能读取.csv"_s)), read(m_dir->filePath(u"命令-未能读取.csv"_s)));
}

void TestWindowExport::replaceOnlyWhenAsked()
{
    const QString out = m_dir->filePath(u"表.csv"_s);
    QFile earlier(out);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    // Closing writes the buffered text to disk and releases the file before the export meets it.
    earlier.close();
    {
        DialogRecorder dialogs;
        dialogs.answerSave(out);
        dialogs.answerMessage(Platform::MsgResult::No);
        QVERIFY(!ExportSummaryTable());
        QCOMPARE(dialogs.requests().at(1).caption, u"提问"_s);
        QCOMPARE(dialogs.requests().at(1).buttons, Platform::MsgButtons::YesNo);
        QVERIFY(dialogs.progressWindows().isEmpty());
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
        earlier.close();
    }
    DialogRecorder dialogs;
    dialogs.answerSave(out);
    dialogs.answerMessage(Platform::MsgResult::Yes);
    // Message answers are used in the order queued: Yes goes to the replace question, Ok to the
    // outcome. Swapped, the question would receive Ok.
    dialogs.answerMessage(Platform::MsgResult::Ok);
    QVERIFY(ExportSummaryTable());
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    // The table begins with the UTF-8 byte order mark, which the old text "earlier" does not, so
    // this shows that the content was replaced.
    QVERIFY(earlier.readAll().startsWith("\xEF\xBB\xBF"));
}

void TestWindowExport::emptyListTellsSo()
{
    writeList({});
    DialogRecorder dialogs;
    dialogs.answerMessage(Platform::MsgResult::Ok);
    QVERIFY(!ExportSummaryTable());
    // The single request is the message itself: the empty list is noticed before a save dialog is
    // opened.
    QCOMPARE(dialogs.requests().size(), 1);
    QVERIFY(dialogs.requests().at(0).text.contains(u"没有申报书"_s));
}

void TestWindowExport::menuItem()
{
    QMenu menu;
    QAction* action = AddSummaryTableAction(menu);
    QAction* folder = AddSummaryFolderAction(menu);
    QCOMPARE(menu.actions(), (QList<QAction*>{action, folder}));
    QCOMPARE(action->text(), u"汇总导出表格…"_s);
    QCOMPARE(folder->text(), u"汇总文件夹…"_s);
    DialogRecorder dialogs;
    // An empty optional is a queued answer meaning the user cancelled. Each action must then stop,
    // which leaves exactly one request per action.
    dialogs.answerSave(std::nullopt);
    action->trigger();
    dialogs.answerFolder(std::nullopt);
    folder->trigger();
    QCOMPARE(dialogs.requests().size(), 2);
    QCOMPARE(dialogs.requests().at(0).kind, DialogRequest::Kind::SaveFile);
    QCOMPARE(dialogs.requests().at(1).kind, DialogRequest::Kind::Folder);
}

// The real progress window: counts beyond an int (bytes of large copies), a label per file, "取消".
void TestWindowExport::realProgressWindow()
{
    // Without a recorder in place, Dialogs() opens real windows, as the QProgressDialog found
    // below confirms.
    Platform::SetDialogProvider(nullptr);
    // This is 6,442,450,944, and even its half is above the int limit of 2,147,483,647.
    // QProgressDialog counts in int, so such values cannot be handed to it unchanged.
    const qint64 total = 6LL * 1024 * 1024 * 1024;
    auto progress = Platform::Dialogs().openProgress(u"保存"_s, u"正在复制附件：a.doc（1/2）"_s, total, 0);
    QVERIFY(progress->setProgress(total / 2, total));
    progress->setLabel(u"正在复制附件：b.doc（2/2）"_s);
    QVERIFY(progress->setProgress(total, total));
    QVERIFY(!progress->wasCanceled());
    auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    // By default a QProgressDialog resets and hides itself on reaching its maximum. This one has
    // to stay visible, and not count as cancelled, until close().
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->labelText(), u"正在复制附件：b.doc（2/2）"_s);
    dialog->cancel(); // what "取消" does
    QVERIFY(!progress->setProgress(total, total));
    QVERIFY(progress->wasCanceled());
    progress->close();
    // The pointer is still used after close(), so close() may hide the window but must not delete
    // it while the progress object lives.
    QVERIFY(!dialog->isVisible());
}

// QTEST_MAIN creates a full QApplication here, which the menu and the progress window need.
QTEST_MAIN(TestWindowExport)
#include "test_window_export.moc"
