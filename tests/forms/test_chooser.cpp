// The saved-file chooser: which lines of the list file it offers, what it returns, and the key and
// button rules of its dialog.
#include "forms/UnitListFile.h"
#include "platform/HeaderBanner.h"
#include "testing/DialogRecorder.h"
#include "text_rules/Failure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Passed to each ChooseSavedFile call here. The dialog's header must show it as its one and only
// comment line, which opensWithoutSelection_focusOnOK_overTheMainWindow checks.
const QString Comment = u"加载以前所保存的Quorvel信息"_s;

// Takes column 0 of the top-level items in row order and untrimmed, so a comparison with the
// result also catches lost spaces, dropped duplicates and a changed order.
QStringList Captions(const QTreeWidget* list)
{
    QStringList captions;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        captions.append(list->topLevelItem(i)->text(0));
    return captions;
}

// Shows the dialog as exec would and waits until the user could act on it.
void ShowChooser(QDialog& dialog)
{
    // show() returns at once where exec() would block, so the answering handler can go on to drive
    // the dialog itself.
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

// The list must be visible and laid out first, so call ShowChooser before this. A failing QVERIFY
// only returns from this helper: the test is marked as failed, but the caller's next lines still
// run.
void ClickRow(QTreeWidget* list, int row)
{
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    QVERIFY(rect.isValid());
    // visualItemRect gives viewport coordinates, and an item view takes its mouse input on the
    // viewport, so the click goes there and not to the tree widget itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// The simulated double-click includes the ordinary presses, so it can select the row by itself and
// needs no ClickRow before it.
void DoubleClickRow(QTreeWidget* list, int row)
{
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    QVERIFY(rect.isValid());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

class TestChooser : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the run and deleted together with the test object.
    QTemporaryDir m_dir;
    // Each call overwrites the same SavePath.txt, so only the latest content exists. The bytes are
    // written without the Text flag, which keeps CR and LF exactly as the test row spells them.
    // The local QFile closes on return, so the content is flushed before the caller uses the path.
    QString writeList(const QByteArray& content)
    {
        const QString path = m_dir.filePath(u"SavePath.txt"_s);
        QFile file(path);
        // QVERIFY cannot be used here because it expands to a plain return and this function
        // returns a value; qFatal ends the run instead.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qFatal("cannot write the list file");
        return path;
    }

private slots:
    void offersNonBlankLinesAndReturnsTheChosenOne_data();
    void offersNonBlankLinesAndReturnsTheChosenOne();
    void listFileWithoutLines_tellsUserAndShowsNoDialog();
    void unreadableListFile_throwsNamingTheFile_data();
    void unreadableListFile_throwsNamingTheFile();
    void dialogKeysAndButtons_data();
    void dialogKeysAndButtons();
    void opensWithoutSelection_focusOnOK_overTheMainWindow();
    void longList_staysFast();
};

void TestChooser::offersNonBlankLinesAndReturnsTheChosenOne_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("pick"); // row to select before OK; -1: Cancel
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("path"); // expected Path afterwards; empty: unchanged

    // The content splits into three lines and the empty middle one is dropped, so pick 1 means the
    // third line of the file. Its leading and trailing spaces must survive into the returned path.
    QTest::newRow("blank line between two paths, spaces kept")
        << "/d/a/a.xml\r\n\r\n  /d/b/b.xml \r\n"_ba << QStringList{u"/d/a/a.xml"_s, u"  /d/b/b.xml "_s} << 1
        << true << u"  /d/b/b.xml "_s;
    QTest::newRow("the same path twice gives two items")
        << "/d/a.xml\r\n/d/a.xml\r\n"_ba << QStringList{u"/d/a.xml"_s, u"/d/a.xml"_s} << 1 << true
        << u"/d/a.xml"_s;
    QTest::newRow("CR LF, lone LF, lone CR, last line without end")
        << "/a\r\n/b\n/c\r/d"_ba << QStringList{u"/a"_s, u"/b"_s, u"/c"_s, u"/d"_s} << 3 << true << u"/d"_s;
    QTest::newRow("LF CR is two line ends")
        << "/a\n\r/b"_ba << QStringList{u"/a"_s, u"/b"_s} << 1 << true << u"/b"_s;
    // The middle line holds a space, a tab and the control character 0x01. The last is not
    // whitespace to Qt, so a plain trimmed().isEmpty() test would still offer this line.
    QTest::newRow("blanks and control characters only make a blank line")
        << "/a\r\n \t\x01\r\n/b"_ba << QStringList{u"/a"_s, u"/b"_s} << 0 << true << u"/a"_s;
    QTest::newRow("Chinese path in UTF-8") << u"/home/用户/项目_1/项目20081205.xml\r\n"_s.toUtf8()
                                           << QStringList{u"/home/用户/项目_1/项目20081205.xml"_s} << 0
                                           << true << u"/home/用户/项目_1/项目20081205.xml"_s;
    // Each of the two invalid bytes becomes one U+FFFD, and the returned path carries these
    // characters, not the original bytes.
    QTest::newRow("bytes that are not UTF-8 become replacement characters")
        << "/d/\xff\xfe.xml\r\n"_ba << QStringList{u"/d/\uFFFD\uFFFD.xml"_s} << 0 << true
        << u"/d/\uFFFD\uFFFD.xml"_s;
    QTest::newRow("cancel leaves Path as it was")
        << "/d/a.xml\r\n"_ba << QStringList{u"/d/a.xml"_s} << -1 << false << QString();
    // One line end is enough to get the dialog, though with nothing in it. A file of zero bytes
    // gets a message instead, see listFileWithoutLines_tellsUserAndShowsNoDialog.
    QTest::newRow("only a line end: an empty list, no message")
        << "\r\n"_ba << QStringList{} << -1 << false << QString();
    QTest::newRow("blank lines only: an empty list")
        << "  \r\n\t\r\n"_ba << QStringList{} << -1 << false << QString();
}

void TestChooser::offersNonBlankLinesAndReturnsTheChosenOne()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, items);
    QFETCH(int, pick);
    QFETCH(bool, result);
    QFETCH(QString, path);

    const QString listFile = writeList(content);
    Platform::DialogRecorder dialogs;
    QPointer<QDialog> shown;
    QStringList offered;
    // The handler must be registered before ChooseSavedFile is called, as it acts as the user
    // while that call is running. It captures locals by reference, which is fine because they
    // outlive the call.
    dialogs.answerModal([&](QDialog& dialog) {
        shown = &dialog;
        auto& chooser = static_cast<TfrmListFile&>(dialog);
        // Read before the dialog is shown, so the list has to be filled by then.
        offered = Captions(chooser.lvwList);
        ShowChooser(dialog);
        if (pick >= 0)
            ClickRow(chooser.lvwList, pick);
        QTest::mouseClick(pick >= 0 ? chooser.btnOK : chooser.btnCancel, Qt::LeftButton);
        return dialog.result();
    });

    // The argument works both ways: it names the list file on entry and receives the chosen line
    // on success. After Cancel it must still hold the list file's path.
    QString chosen = listFile;
    QCOMPARE(ChooseSavedFile(Comment, chosen), result);
    QCOMPARE(offered, items);
    QCOMPARE(chosen, path.isEmpty() ? listFile : path);
    QVERIFY(dialogs.messages().isEmpty());
    QVERIFY(dialogs.unexpected().isEmpty());
    QCOMPARE(dialogs.requests().size(), 1);
    QCOMPARE(dialogs.requests().first().dialogName, u"frmListFile"_s);
    // The QPointer turns null when the dialog is destroyed, so a non-null value here means the
    // dialog was left alive.
    QVERIFY2(shown.isNull(), "the dialog outlives the call");
}

void TestChooser::listFileWithoutLines_tellsUserAndShowsNoDialog()
{
    const QString listFile = writeList({});
    Platform::DialogRecorder dialogs;
    dialogs.answerMessage(Platform::MsgResult::Ok);

    QString chosen = listFile;
    QVERIFY(!ChooseSavedFile(Comment, chosen));
    QCOMPARE(chosen, listFile);
    QCOMPARE(dialogs.requests().size(), 1);
    const Platform::DialogRequest& message = dialogs.requests().first();
    QCOMPARE(message.kind, Platform::DialogRequest::Kind::MessageBox);
    QCOMPARE(message.text, u"没有需要选择的文件！"_s);
    QCOMPARE(message.caption, u"提示"_s);
    QCOMPARE(message.icon, Platform::MsgIcon::Information);
}

void TestChooser::unreadableListFile_throwsNamingTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("makeFolder");
    // No test writes a file of this name; writeList uses SavePath.txt.
    QTest::newRow("missing") << u"absent.txt"_s << false;
    QTest::newRow("a folder") << u"folder.txt"_s << true;
}

void TestChooser::unreadableListFile_throwsNamingTheFile()
{
    QFETCH(QString, name);
    QFETCH(bool, makeFolder);
    const QString listFile = m_dir.filePath(name);
    // Creates a folder under the list file's own name, so the path exists but cannot be read as a
    // file.
    if (makeFolder)
        QVERIFY(QDir().mkpath(listFile));

    Platform::DialogRecorder dialogs;
    QString chosen = listFile;
    try {
        ChooseSavedFile(Comment, chosen);
        // Reached only when the call returned normally, since a Failure jumps straight to the
        // handler below.
        QFAIL("no error for an unreadable list file");
    } catch (const Failure& failure) {
        QVERIFY2(failure.message().contains(listFile), qPrintable(failure.message()));
    }
    // The exception must leave the argument untouched, and no dialog or message may have been
    // requested before it.
    QCOMPARE(chosen, listFile);
    QVERIFY(dialogs.requests().isEmpty());
}

void TestChooser::dialogKeysAndButtons_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<bool>("result");  // after OK (when still open) or as ended by the action
    QTest::addColumn<QString>("path"); // expected Path; empty: unchanged

    // Escape and Enter have no dialog-wide meaning, wherever the focus is.
    QTest::newRow("Escape on a button") << u"escape-button"_s << true << true << u"/d/b.xml"_s;
    QTest::newRow("Escape in the list") << u"escape-list"_s << true << true << u"/d/b.xml"_s;
    QTest::newRow("Enter in the list") << u"enter-list"_s << true << true << u"/d/b.xml"_s;
    // Enter on a focused button presses that button, like Space or a click.
    QTest::newRow("Enter on OK") << u"enter-ok"_s << false << true << u"/d/b.xml"_s;
    QTest::newRow("keypad Enter on OK") << u"keypad-enter-ok"_s << false << true << u"/d/b.xml"_s;
    QTest::newRow("Enter on Cancel") << u"enter-cancel"_s << false << false << QString();
    QTest::newRow("Enter on OK with nothing selected") << u"enter-ok-nothing"_s << true << false << QString();
    // Double-clicking only selects; the item is then the one OK returns.
    QTest::newRow("double-click") << u"double-click"_s << true << true << u"/d/b.xml"_s;
    // OK without a selection is refused: the dialog stays open.
    QTest::newRow("OK with nothing selected") << u"ok-nothing"_s << true << false << QString();
    QTest::newRow("close box") << u"close"_s << false << false << QString();
}

void TestChooser::dialogKeysAndButtons()
{
    QFETCH(QString, action);
    QFETCH(bool, staysOpen);
    QFETCH(bool, result);
    QFETCH(QString, path);

    // Row 1 is /d/b.xml, the path expected wherever a row of the table ends with OK.
    const QString listFile = writeList("/d/a.xml\r\n/d/b.xml\r\n"_ba);
    Platform::DialogRecorder dialogs;
    bool openAfterAction = false;
    dialogs.answerModal([&](QDialog& dialog) {
        auto& chooser = static_cast<TfrmListFile&>(dialog);
        ShowChooser(dialog);
        if (action != u"ok-nothing" && action != u"close" && action != u"double-click" &&
            action != u"enter-ok-nothing")
            ClickRow(chooser.lvwList, 1);
        if (action == u"escape-button") {
            chooser.btnOK->setFocus();
            QTest::keyClick(chooser.btnOK, Qt::Key_Escape);
        } else if (action == u"escape-list") {
            QTest::keyClick(chooser.lvwList, Qt::Key_Escape);
        } else if (action == u"enter-list") {
            QTest::keyClick(chooser.lvwList, Qt::Key_Return);
            QTest::keyClick(chooser.lvwList, Qt::Key_Enter, Qt::KeypadModifier);
        } else if (action == u"enter-ok" || action == u"enter-ok-nothing") {
            chooser.btnOK->setFocus();
            QTest::keyClick(chooser.btnOK, Qt::Key_Return);
        } else if (action == u"keypad-enter-ok") {
            chooser.btnOK->setFocus();
            QTest::keyClick(chooser.btnOK, Qt::Key_Enter, Qt::KeypadModifier);
        } else if (action == u"enter-cancel") {
            chooser.btnCancel->setFocus();
            QTest::keyClick(chooser.btnCancel, Qt::Key_Return);
        } else if (action == u"double-click") {
            DoubleClickRow(chooser.lvwList, 1);
        } else if (action == u"ok-nothing") {
            QTest::mouseClick(chooser.btnOK, Qt::LeftButton);
        } else if (action == u"close") {
            dialog.close();
        }
        // Must be noted before the clicks below, because they close the dialog whatever the action
        // did.
        openAfterAction = dialog.isVisible();
        if (openAfterAction) {
            // A dialog that is still open is ended the way the row expects. After "ok-nothing",
            // for example, result is false, so Cancel is clicked and the call returns false.
            QTest::mouseClick(result ? chooser.btnOK : chooser.btnCancel, Qt::LeftButton);
            if (dialog.isVisible()) // OK refused: leave by Cancel
                QTest::mouseClick(chooser.btnCancel, Qt::LeftButton);
        }
        return dialog.result();
    });

    QString chosen = listFile;
    QCOMPARE(ChooseSavedFile(Comment, chosen), result);
    QCOMPARE(openAfterAction, staysOpen);
    QCOMPARE(chosen, path.isEmpty() ? listFile : path);
}

void TestChooser::opensWithoutSelection_focusOnOK_overTheMainWindow()
{
    QWidget mainWindow;
    mainWindow.setGeometry(200, 150, 900, 700);
    mainWindow.show();
    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

    const QString listFile = writeList("/d/a.xml\r\n/d/b.xml\r\n"_ba);
    Platform::DialogRecorder dialogs;
    dialogs.answerModal([&](QDialog& dialog) {
        auto& chooser = static_cast<TfrmListFile&>(dialog);
        // Measured before the dialog is shown, so it tests the position the dialog was given
        // beforehand.
        const QPoint offset = dialog.frameGeometry().center() - mainWindow.frameGeometry().center();
        ShowChooser(dialog);
        // The check macros return without a value, which the outer handler cannot do as it returns
        // a result. With the inner lambda a failed check also skips only the remaining checks, and
        // the Cancel click still ends the dialog.
        [&] {
            QCOMPARE(chooser.hedSubjectInfo->commentLines(), QStringList{Comment});
            QVERIFY(chooser.lvwList->selectedItems().isEmpty());
            // Focus may arrive only after further events, so this retries for a while. The cast
            // gives both sides the same pointer type, as the comparison needs.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(chooser.btnOK));
            // The limit is the sum of both distances: 25 pixels across and 15 down make 40 and
            // still pass.
            QVERIFY2(offset.manhattanLength() <= 40, "the dialog is not centred over the main window");
        }();
        QTest::mouseClick(chooser.btnCancel, Qt::LeftButton);
        return dialog.result();
    });
    QString chosen = listFile;
    QVERIFY(!ChooseSavedFile(Comment, chosen));
}

void TestChooser::longList_staysFast()
{
    QByteArray content;
    for (int i = 0; i < 100000; ++i)
        content += "/home/user/declarations/project_" + QByteArray::number(i) + "/project20081205.xml\r\n";
    const QString listFile = writeList(content);

    Platform::DialogRecorder dialogs;
    int offered = 0;
    dialogs.answerModal([&](QDialog& dialog) {
        auto& chooser = static_cast<TfrmListFile&>(dialog);
        offered = chooser.lvwList->topLevelItemCount();
        ShowChooser(dialog);
        chooser.lvwList->scrollToBottom();
        // Selects the last row, index 99999, directly through the item, so no click position has
        // to be worked out.
        chooser.lvwList->topLevelItem(offered - 1)->setSelected(true);
        QTest::mouseClick(chooser.btnOK, Qt::LeftButton);
        return dialog.result();
    });

    // The measured time covers the whole call: reading the file, filling the list, and the
    // handler's showing, scrolling and clicking.
    QElapsedTimer timer;
    timer.start();
    QString chosen = listFile;
    QVERIFY(ChooseSavedFile(Comment, chosen));
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(offered, 100000);
    QCOMPARE(chosen, u"/home/user/declarations/project_99999/project20081205.xml"_s);
    // Item by item with a relayout each takes minutes; one batch takes well under a second.
    QVERIFY2(elapsed < 5000, qPrintable(u"%1 ms"_s.arg(elapsed)));
}

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestChooser)
#include "test_chooser.moc"
