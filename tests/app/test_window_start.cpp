// `Quorvel FILE` (and the launcher's "%f"): the window opens and loads FILE as "打开申报文件…" does,
// a name relative to the folder the program was started in included.
#include "app/WindowStart.h"
#include "forms/UnitMain.h"
#include "platform/Application.h"
#include "storage/AppLocations.h"
#include "storage/AppLocationsTesting.h"
#include "testing/DialogRecorder.h"
#include "testing/UserDataFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Opens the window through ShowDeclarationWindow and checks the outcome of the load. Each row
// builds a temporary program folder with its own data file and a declaration in a subfolder,
// passes an absolute or a bare file name, waits for the load's one message and then reads the
// window's fields.
class TestWindowStart : public QObject
{
    Q_OBJECT

private slots:
    void opensTheFileGiven_data();
    void opensTheFileGiven();
};

void TestWindowStart::opensTheFileGiven_data()
{
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("absolute") << false << false;
    QTest::newRow("relative to the working folder") << true << false;
    QTest::newRow("damaged: the load's warning, the window stays") << false << true;
}

void TestWindowStart::opensTheFileGiven()
{
    QFETCH(bool, relative);
    QFETCH(bool, damaged);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml"), dir.filePath(u"Quorvel.xml"_s)));
    AppLocations::SetExecutableFolderForTesting(dir.path());
    const UserDataFolder userData(dir.path());
    const QString source = QStringLiteral(QUORVEL_SOURCE_DIR "/tests/summary/data/folders/") +
                           (damaged ? u"d/damaged.xml"_s : u"c/foreign_gb2312.xml"_s);
    QVERIFY(QDir().mkpath(dir.filePath(u"收到"_s)));
    const QString file = dir.filePath(u"收到/申报.xml"_s);
    QVERIFY(QFile::copy(source, file));
    // Kept for the restore below, since the working folder belongs to the whole process.
    const QString working = QDir::currentPath();
    if (relative)
        QVERIFY(QDir::setCurrent(dir.filePath(u"收到"_s)));

    // Must exist and have its answer ready before the window opens, because the load reports its
    // result in a message.
    Platform::DialogRecorder dialogs;
    dialogs.answerMessage(Platform::MsgResult::Ok);
    ShowDeclarationWindow(relative ? u"申报.xml"_s : file);
    // Restored before the wait below, so a load that runs later from the event loop cannot depend
    // on the working folder to find the bare name.
    QDir::setCurrent(working);
    // Runs the event loop until the message has arrived or the time limit is reached.
    QTRY_COMPARE(dialogs.messages().size(), 1);
    QPointer<TfrmMain> window;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<TfrmMain*>(widget))
            window = main;
    QVERIFY(window);
    QVERIFY(window->isVisible());
    if (damaged) {
        QCOMPARE(dialogs.requests().at(0).icon, Platform::MsgIcon::Warning);
        QVERIFY(window->edtItemName->text().isEmpty());
    } else {
        QCOMPARE(dialogs.messages(), QStringList{u"加载数据文件完成！"_s});
        QCOMPARE(window->edtItemName->text(), u"淮河污水处理工程"_s);
        QCOMPARE(window->edtAttach->text(), u"方案.doc"_s);
    }
    QVERIFY(dialogs.unexpected().isEmpty());
    // The window is still open at this point. Deleting it keeps the next row from finding it among
    // the top-level widgets.
    delete window.data();
    AppLocations::SetExecutableFolderForTesting({});
}

QTEST_MAIN(TestWindowStart)
#include "test_window_start.moc"
