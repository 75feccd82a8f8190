// The window's summary export: the menu item, the save dialog, the replace question, the progress
// window and its "取消", and the messages, all answered through the dialog recorder.
#include "storage/AppLocations.h"
#include "forms/UnitMainSummary.h"
#include "platform/Application.h"
#include "testing/DialogRecorder.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Platform::DialogRecorder;
using Platform::DialogRequest;

namespace {

QString Data(const QString& name)
{
    return QStringLiteral(QUORVEL_TEST_DATA) + u"/folders/"_s + name;
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestWindowExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exportsTheSavedFiles_data();
    void exportsTheSavedFiles();
    void cancelAtAStep();
    void replaceOnlyWhenAsked();
    void emptyListTellsSo();
    void menuItem();
    void realProgressWindow();

private:
    void writeList(const QStringList& paths);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWindowExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR) + u"/data/Quorvel.xml"_s, m_dir->filePath(u"Quorvel.xml"_s)));
    AppLocations::SetExecutableFolderForTesting(m_dir->path());
    writeList({Data(u"a/point_source.xml"_s), Data(u"b/deep/public_welfare.xml"_s), Data(u"d/damaged.xml"_s)});
}

void TestWindowExport::cleanup()
{
    AppLocations::SetExecutableFolderForTesting({});
    m_dir.reset();
}

void TestWindowExport::writeList(const QStringList& paths)
{
    QFile list(m_dir->filePath(u"SavePath.txt"_s));
    QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write((paths.join(u"\r\n"_s) + u"\r\n"_s).toUtf8());
}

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

    const QList<DialogRequest> requests = dialogs.requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(0).kind, DialogRequest::Kind::SaveFile);
    QVERIFY(requests.at(0).text.contains(u"*.xlsx"_s));
    QVERIFY(requests.at(0).text.contains(u"*.csv"_s));
    QCOMPARE(requests.at(1).kind, DialogRequest::Kind::Progress);
    QCOMPARE(requests.at(2).kind, DialogRequest::Kind::MessageBox);
    QCOMPARE(requests.at(2).icon, Platform::MsgIcon::Information);
    QVERIFY2(requests.at(2).text.contains(u"读取 2 份申报书，跳过 0 个文件，1 个文件未能读取"_s),
             qPrintable(requests.at(2).text));
    QVERIFY2(requests.at(2).text.contains(seeAlso), qPrintable(requests.at(2).text));

    const QList<Platform::ProgressRecord> progress = dialogs.progressWindows();
    QCOMPARE(progress.size(), 1);
    QCOMPARE(progress.at(0).showAfterMs, 500);
    QCOMPARE(progress.at(0).steps, (QList<QPair<qint64, qint64>>{{1, 3}, {2, 3}, {3, 3}}));
    QCOMPARE(progress.at(0).labels.constLast(), u"正在读取申报书（3/3）"_s);
    QVERIFY(progress.at(0).closed);
}

// "取消" at the second file: no table, no temporary file, no message.
void TestWindowExport::cancelAtAStep()
{
    DialogRecorder dialogs;
    dialogs.answerSave(m_dir->filePath(u"表.xlsx"_s));
    dialogs.answerProgress(2);
    const QStringList before = Entries(m_dir->path());
    QVERIFY(!ExportSummaryTable());
    QCOMPARE(Entries(m_dir->path()), before);
    QCOMPARE(dialogs.progressWindows().at(0).steps.size(), 2);
    QVERIFY(dialogs.progressWindows().at(0).canceled);
    QVERIFY(dialogs.progressWindows().at(0).closed);
    QVERIFY(dialogs.messages().isEmpty());
}

void TestWindowExport::replaceOnlyWhenAsked()
{
    const QString out = m_dir->filePath(u"表.csv"_s);
    QFile earlier(out);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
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
    dialogs.answerMessage(Platform::MsgResult::Ok);
    QVERIFY(ExportSummaryTable());
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QVERIFY(earlier.readAll().startsWith("\xEF\xBB\xBF"));
}

void TestWindowExport::emptyListTellsSo()
{
    writeList({});
    DialogRecorder dialogs;
    dialogs.answerMessage(Platform::MsgResult::Ok);
    QVERIFY(!ExportSummaryTable());
    QCOMPARE(dialogs.requests().size(), 1);
    QVERIFY(dialogs.requests().at(0).text.contains(u"没有申报书"_s));
}

void TestWindowExport::menuItem()
{
    QMenu menu;
    QAction* action = AddSummaryTableAction(menu);
    QCOMPARE(menu.actions(), QList<QAction*>{action});
    QCOMPARE(action->text(), u"汇总导出表格…"_s);
    DialogRecorder dialogs;
    dialogs.answerSave(std::nullopt);
    action->trigger();
    QCOMPARE(dialogs.requests().size(), 1);
    QCOMPARE(dialogs.requests().at(0).kind, DialogRequest::Kind::SaveFile);
}

// The real progress window: counts beyond an int (bytes of large copies), a label per file, "取消".
void TestWindowExport::realProgressWindow()
{
    Platform::SetDialogProvider(nullptr);
    const qint64 total = 6LL * 1024 * 1024 * 1024;
    auto progress = Platform::Dialogs().openProgress(u"保存"_s, u"正在复制附件：a.doc（1/2）"_s, total, 0);
    QVERIFY(progress->setProgress(total / 2, total));
    progress->setLabel(u"正在复制附件：b.doc（2/2）"_s);
    QVERIFY(progress->setProgress(total, total));
    QVERIFY(!progress->wasCanceled());
    auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->labelText(), u"正在复制附件：b.doc（2/2）"_s);
    dialog->cancel(); // what "取消" does
    QVERIFY(!progress->setProgress(total, total));
    QVERIFY(progress->wasCanceled());
    progress->close();
    QVERIFY(!dialog->isVisible());
}

QTEST_MAIN(TestWindowExport)
#include "test_window_export.moc"
