// The saved-file chooser: which lines of the list file it offers, what it returns, and the key and
// button rules of its dialog.
#include "forms/ListFileLines.h"
#include "forms/UnitListFile.h"
#include "storage/SavedFileList.h"
#include "platform/HeaderBanner.h"
#include "storage/SavedFileListTesting.h"
#include "testing/DialogRecorder.h"
#include "text_rules/Failure.h"

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QLockFile>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

// Handed to ChooseSavedFile by the tests here; the focus test also expects it back as the single
// comment line of the dialog's banner.
const QString Comment = u"加载以前所保存的Quorvel信息"_s;

// The captions of the items listed (what the chooser returns; a missing file's row shows a mark
// after it).
QStringList Captions(const TfrmListFile& chooser)
{
    QStringList captions;
    for (int i = 0; i < chooser.ItemCount(); ++i)
        captions.append(chooser.ItemCaption(i));
    return captions;
}

// Shows the dialog as exec would and waits until the user could act on it.
void ShowChooser(QDialog& dialog)
{
    // The modal answer given to the DialogRecorder stands in for exec, so the dialog becomes
    // visible only through this call. Clicks, key presses and focus checks need it shown and
    // active.
    dialog.show();
    dialog.activateWindow();
    // A failed QVERIFY leaves this helper only: the test is marked as failed, but the calling
    // lambda goes on and still ends the dialog.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

void ClickRow(QTreeView* list, int row)
{
    // visualRect gives viewport coordinates, which is why the click below goes to viewport() and
    // not to the view itself. The row has to be scrolled into view for its centre to be hit.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QVERIFY(rect.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void DoubleClickRow(QTreeView* list, int row)
{
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QVERIFY(rect.isValid());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

// Most tests here share one pattern: write a list file, give a DialogRecorder a lambda for the
// modal dialog, then call ChooseSavedFile. The lambda runs inside that call, drives the real
// TfrmListFile with mouse and keys, and returns dialog.result(). As it returns a value, the QtTest
// macros that return nothing cannot be used directly in it, so observations are stored in captured
// locals and compared after the call.
class TestChooser : public QObject
{
    Q_OBJECT

private:
    // Shared by the whole run: each writeList overwrites the same SavePath.txt in it, so a test
    // must write its own list before calling the chooser.
    QTemporaryDir m_dir;
    // Writes the bytes exactly as given, so rows can hold mixed line ends and invalid UTF-8. Empty
    // content still creates the file, which separates an empty list from a missing one. The file
    // is flushed and closed when the function returns, before the caller reads it.
    QString writeList(const QByteArray& content)
    {
        const QString path = m_dir.filePath(u"SavePath.txt"_s);
        QFile file(path);
        // qFatal and not QVERIFY, because QVERIFY returns without a value and this function has to
        // return a path.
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
    void entriesToldApart();
    void missingEntryRemovedWithDelete_data();
    void missingEntryRemovedWithDelete();
    void existenceAskedOnlyForShownRows();
};

void TestChooser::offersNonBlankLinesAndReturnsTheChosenOne_data()
{
    QTest::addColumn<QByteArray>("content");
    // The captions expected in file order, with blank lines left out and surrounding spaces kept.
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("pick"); // row to select before OK; -1: Cancel
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("path"); // expected Path afterwards; empty: unchanged

    QTest::newRow("blank line between two paths, spaces kept")
        << "/d/a/a.xml\r\n\r\n  /d/b/b.xml \r\n"_ba << QStringList{u"/d/a/a.xml"_s, u"  /d/b/b.xml "_s} << 1
        << true << u"  /d/b/b.xml "_s;
    // Repeats are not merged: row 1 exists beside row 0 although both hold the same text.
    QTest::newRow("the same path twice gives two items")
        << "/d/a.xml\r\n/d/a.xml\r\n"_ba << QStringList{u"/d/a.xml"_s, u"/d/a.xml"_s} << 1 << true
        << u"/d/a.xml"_s;
    // CR LF counts as one end, so four different endings give four items. Picking row 3 proves
    // that the last line counts without a line end.
    QTest::newRow("CR LF, lone LF, lone CR, last line without end")
        << "/a\r\n/b\n/c\r/d"_ba << QStringList{u"/a"_s, u"/b"_s, u"/c"_s, u"/d"_s} << 3 << true << u"/d"_s;
    // LF ends "/a" and the CR then ends an empty line. That line is blank and dropped, so "/b" is
    // row 1 and not row 2.
    QTest::newRow("LF CR is two line ends")
        << "/a\n\r/b"_ba << QStringList{u"/a"_s, u"/b"_s} << 1 << true << u"/b"_s;
    // The middle line holds a space, a tab and the byte 0x01; none of them makes it an item.
    QTest::newRow("blanks and control characters only make a blank line")
        << "/a\r\n \t\x01\r\n/b"_ba << QStringList{u"/a"_s, u"/b"_s} << 0 << true << u"/a"_s;
    QTest::newRow("Chinese path in UTF-8") << u"/home/用户/项目_1/项目20081205.xml\r\n"_s.toUtf8()
                                           << QStringList{u"/home/用户/项目_1/项目20081205.xml"_s} << 0
                                           << true << u"/home/用户/项目_1/项目20081205.xml"_s;
    // Each of the two bytes becomes one U+FFFD. The path returned is this decoded text, so it no
    // longer has the bytes of the file.
    QTest::newRow("bytes that are not UTF-8 become replacement characters")
        << "/d/\xff\xfe.xml\r\n"_ba << QStringList{u"/d/\uFFFD\uFFFD.xml"_s} << 0 << true
        << u"/d/\uFFFD\uFFFD.xml"_s;
    // Lines are told apart and tested for blanks on the file's bytes, then decoded one by one.
    QTest::newRow("a no-break space is no blank")
        << "\xc2\xa0\r\n/b"_ba << QStringList{u"\u00A0"_s, u"/b"_s} << 0 << true << u"\u00A0"_s;
    // E9 starts a three-byte character, but the CR follows after two bytes. Both become U+FFFD,
    // and the line end is still recognised, so "/e" stays a separate item.
    QTest::newRow("a character cut off by a line end")
        << "/d/\xe9\xa1\r\n/e"_ba << QStringList{u"/d/\uFFFD\uFFFD"_s, u"/e"_s} << 0 << true
        << u"/d/\uFFFD\uFFFD"_s;
    QTest::newRow("cancel leaves Path as it was")
        << "/d/a.xml\r\n"_ba << QStringList{u"/d/a.xml"_s} << -1 << false << QString();
    // The file has two bytes, so it is not empty: the dialog opens with no rows. A file of zero
    // bytes takes the other way, the message tested in
    // listFileWithoutLines_tellsUserAndShowsNoDialog.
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
    // Becomes null when the dialog is destroyed, so the check at the end proves that
    // ChooseSavedFile has deleted it by the time it returns.
    QPointer<QDialog> shown;
    QStringList offered;
    dialogs.answerModal([&](QDialog& dialog) {
        shown = &dialog;
        auto& chooser = static_cast<TfrmListFile&>(dialog);
        // Read before the dialog is shown: the list must already be filled when the dialog is
        // handed over to be run.
        offered = Captions(chooser);
        ShowChooser(dialog);
        if (pick >= 0)
            ClickRow(chooser.lvwList, pick);
        // The click sets the dialog's result, accepted for OK and rejected for Cancel, which the
        // lambda then returns as exec would.
        QTest::mouseClick(pick >= 0 ? chooser.btnOK : chooser.btnCancel, Qt::LeftButton);
        return dialog.result();
    });

    // The argument works both ways: it names the list file on entry and holds the chosen line
    // after OK. After Cancel it must still be the list file's path, which is what an empty "path"
    // column stands for.
    QString chosen = listFile;
    QCOMPARE(ChooseSavedFile(Comment, chosen), result);
    QCOMPARE(offered, items);
    QCOMPARE(chosen, path.isEmpty() ? listFile : path);
    QVERIFY(dialogs.messages().isEmpty());
    QVERIFY(dialogs.unexpected().isEmpty());
    // Exactly one request, the chooser itself: neither a message nor a second dialog came with it.
    QCOMPARE(dialogs.requests().size(), 1);
    QCOMPARE(dialogs.requests().first().dialogName, u"frmListFile"_s);
    QVERIFY2(shown.isNull(), "the dialog outlives the call");
}

void TestChooser::listFileWithoutLines_tellsUserAndShowsNoDialog()
{
    // Zero bytes, not even a line end. No modal answer is prepared, since the message box has to
    // be the single request.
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
    QTest::newRow("missing") << u"absent.txt"_s << false;
    // The name exists but is a folder, so opening it as a list file fails in another way than for
    // a missing name.
    QTest::newRow("a folder") << u"folder.txt"_s << true;
}

void TestChooser::unreadableListFile_throwsNamingTheFile()
{
    QFETCH(QString, name);
    QFETCH(bool, makeFolder);
    const QString listFile = m_dir.filePath(name);
    if (makeFolder)
        QVERIFY(QDir().mkpath(listFile));

    Platform::DialogRecorder dialogs;
    QString chosen = listFile;
    // The error has to reach the caller as a Failure: the checks after the block make sure that no
    // dialog was requested and that the path argument was not touched before the throw.
    try {
        ChooseSavedFile(Comment, chosen);
        QFAIL("no error for an unreadable list file");
    } catch (const Failure& failure) {
        QVERIFY2(failure.message().contains(listFile), qPrintable(failure.message()));
    }
    QCOMPARE(chosen, listFile);
    QVERIFY(dialogs.requests().isEmpty());
}

void TestChooser::dialogKeysAndButtons_data()
{
    QTest::addColumn<QString>("action");
    // Whether the dialog is still visible right after the action, before the test itself ends it.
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
    // OK is refused here, so the dialog stays open, and the result false comes from the Cancel
    // that ends the test.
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

    const QString listFile = writeList("/d/a.xml\r\n/d/b.xml\r\n"_ba);
    Platform::DialogRecorder dialogs;
    bool openAfterAction = false;
    dialogs.answerModal([&](QDialog& dialog) {
        auto& chooser = static_cast<TfrmListFile&>(dialog);
        ShowChooser(dialog);
        // These four actions must start without a selection, or, for the double-click, must make
        // it themselves. The others start with row 1 selected, hence the expected "/d/b.xml" when
        // they end with OK.
        if (action != u"ok-nothing" && action != u"close" && action != u"double-click" &&
            action != u"enter-ok-nothing")
            ClickRow(chooser.lvwList, 1);
        if (action == u"escape-button") {
            chooser.btnOK->setFocus();
            QTest::keyClick(chooser.btnOK, Qt::Key_Escape);
        } else if (action == u"escape-list") {
            QTest::keyClick(chooser.lvwList, Qt::Key_Escape);
        } else if (action == u"enter-list") {
            // Return and the keypad's Enter are different keys in Qt, so both are tried; neither
            // may close the dialog from the list.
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
        // Taken before the clicks below, which close the dialog in any case and would hide what
        // the action did.
        openAfterAction = dialog.isVisible();
        if (openAfterAction) {
            // A dialog that stayed open is ended the way the row expects. For "Escape in the list"
            // that is OK, which also proves that Escape left the selection alone; for "OK with
            // nothing selected" it is Cancel.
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
    // An active top-level window with a known position, for the chooser to be centred over.
    QWidget mainWindow;
    mainWindow.setGeometry(200, 150, 900, 700);
    mainWindow.show();
    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

    const QString listFile = writeList("/d/a.xml\r\n/d/b.xml\r\n"_ba);
    Platform::DialogRecorder dialogs;
    dialogs.answerModal([&](QDialog& dialog) {
        auto& chooser = static_cast<TfrmListFile&>(dialog);
        // Measured before the dialog is shown, so it reflects the position set by the chooser's
        // code and not a later move by a window manager.
        const QPoint offset = dialog.frameGeometry().center() - mainWindow.frameGeometry().center();
        ShowChooser(dialog);
        // The inner lambda returns nothing, so the check macros can be used in it. A failed check
        // leaves just this lambda, and the Cancel click below still ends the dialog.
        [&] {
            QCOMPARE(chooser.hedSubjectInfo->commentLines(), QStringList{Comment});
            QVERIFY(!chooser.lvwList->selectionModel()->hasSelection());
            // Retried, because the focus may arrive through events some time after the window
            // became active.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(chooser.btnOK));
            // manhattanLength adds the horizontal and vertical distance of the two centres: 15
            // across and 20 down make 35 and pass, 30 and 20 make 50 and fail.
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
    // The numbers run from 0 to 99999, so the last row, offered - 1, is project_99999, the path
    // expected below.
    for (int i = 0; i < 100000; ++i)
        content += "/home/user/declarations/project_" + QByteArray::number(i) + "/project20081205.xml\r\n";
    const QString listFile = writeList(content);

    Platform::DialogRecorder dialogs;
    int offered = 0;
    dialogs.answerModal([&](QDialog& dialog) {
        auto& chooser = static_cast<TfrmListFile&>(dialog);
        offered = chooser.ItemCount();
        ShowChooser(dialog);
        chooser.lvwList->scrollToBottom();
        // Selects by row number through the chooser, so the test does not depend on where the last
        // row lies on the screen.
        chooser.SelectItem(offered - 1);
        QTest::mouseClick(chooser.btnOK, Qt::LeftButton);
        return dialog.result();
    });

    QElapsedTimer timer;
    // Started after the list file is written, so the time covers reading it, filling and showing
    // the dialog, and the OK.
    timer.start();
    QString chosen = listFile;
    QVERIFY(ChooseSavedFile(Comment, chosen));
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(offered, 100000);
    QCOMPARE(chosen, u"/home/user/declarations/project_99999/project20081205.xml"_s);
    // Item by item with a relayout each takes minutes; one batch takes well under a second.
    QVERIFY2(elapsed < 5000, qPrintable(u"%1 ms"_s.arg(elapsed)));
}

// Two saves of one project differ only in the time part of their folder: the middle of a long path
// is elided, not its end; the full path and the file's time are the tooltip; a missing file is greyed
// and marked.
void TestChooser::entriesToldApart()
{
    // Holds the real saved file; the list file itself stays in m_dir.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"一个很长的申报书文件夹名称/用来把路径拉长/太湖治理工程_20090305101010"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString present = folder + u"/太湖治理工程_20090305101010.xml"_s;
    QFile file(present);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Never created: it differs from the file above only in the last digits of its name and stands
    // for the missing entry.
    const QString gone = folder + u"/太湖治理工程_20090305121212.xml"_s;
    const QString listFile = writeList((present + u"\r\n"_s + gone + u"\r\n"_s).toUtf8());

    Platform::DialogRecorder dialogs;
    // Starts with a value other than the expected one, so the comparison fails if the lambda never
    // runs.
    Qt::TextElideMode elide = Qt::ElideRight;
    QStringList shown, tips, captions;
    QList<QVariant> colours;
    dialogs.answerModal([&](QDialog& dialog) {
        auto& chooser = static_cast<TfrmListFile&>(dialog);
        ShowChooser(dialog);
        elide = chooser.lvwList->textElideMode();
        for (int row = 0; row < 2; ++row) {
            // The roles are read from the model, so the texts are the full ones, before the view
            // elides them.
            const QModelIndex index = chooser.lvwList->model()->index(row, 0);
            shown << index.data().toString();
            tips << index.data(Qt::ToolTipRole).toString();
            colours << index.data(Qt::ForegroundRole);
        }
        captions = Captions(chooser);
        QTest::mouseClick(chooser.btnCancel, Qt::LeftButton);
        return dialog.result();
    });
    QString chosen = listFile;
    QVERIFY(!ChooseSavedFile(Comment, chosen));
    QVERIFY(dialogs.unexpected().isEmpty());
    QCOMPARE(elide, Qt::ElideMiddle);
    // The mark belongs to the displayed text alone. The captions compared at the end lack it, and
    // a path with the mark added would not name the file any more.
    QCOMPARE(shown, (QStringList{present, gone + u"（文件不存在）"_s}));
    QVERIFY2(tips.at(0).startsWith(present + u"\n修改时间："_s), qPrintable(tips.at(0)));
    QVERIFY2(tips.at(1).startsWith(gone + u'\n'), qPrintable(tips.at(1)));
    // An entry whose file exists gives no colour at all and leaves the choice to the view; the
    // missing one gives a grey brush.
    QVERIFY(!colours.at(0).isValid());
    QCOMPARE(colours.at(1).value<QBrush>().color(), QColor(Qt::gray));
    // The captions stay the lines, which the chooser returns.
    QCOMPARE(captions, (QStringList{present, gone}));
}

// Delete on a missing entry takes it (and its repeats) out of the list file and the dialog, and
// keeps every other line byte for byte; on an entry whose file is there, or with the list locked
// by another program, nothing changes (the lock's message is shown).
void TestChooser::missingEntryRemovedWithDelete_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QByteArray>("after"); // the list file afterwards; empty: unchanged
    // %1 stands for the path of the existing file, filled in by the test. The line with the byte
    // FF must survive although it is not valid UTF-8.
    QTest::newRow("missing, listed twice") << 1 << false << QByteArray("%1\r\n\xff old\r\n");
    QTest::newRow("present: kept") << 0 << false << QByteArray();
    QTest::newRow("list locked") << 1 << true << QByteArray();
}

void TestChooser::missingEntryRemovedWithDelete()
{
    QFETCH(int, row);
    QFETCH(bool, locked);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString present = dir.filePath(u"在.xml"_s);
    QFile file(present);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray gone = dir.filePath(u"不在.xml"_s).toUtf8();
    // Four lines: the existing file, the missing one ended by a lone LF, a line that is not UTF-8,
    // and the missing one again between spaces. Deleting row 1 must take the second and the
    // fourth, so repeats are matched without their surrounding spaces, and two lines remain.
    const QByteArray content = present.toUtf8() + "\r\n" + gone + "\n\xff old\r\n " + gone + " \r\n";
    const QString listFile = writeList(content);
    std::unique_ptr<QLockFile> lock;
    if (locked) {
        // A short wait of 100 ms, so that the refused lock does not hold up the test.
        Storage::SetListLockTimeoutForTesting(100);
        // The test takes the lock on the path that SavedFileList names for this list, and keeps it
        // until the function ends, so the chooser's removal finds it taken.
        lock = std::make_unique<QLockFile>(Storage::SavedFileList(listFile).lockPath());
        QVERIFY(lock->tryLock());
    }

    Platform::DialogRecorder dialogs;
    // A message is answered only in the locked case; in the others none may appear, which the
    // checks below confirm.
    if (locked)
        dialogs.answerMessage(Platform::MsgResult::Ok);
    QStringList left;
    dialogs.answerModal([&](QDialog& dialog) {
        auto& chooser = static_cast<TfrmListFile&>(dialog);
        ShowChooser(dialog);
        ClickRow(chooser.lvwList, row);
        QTest::keyClick(chooser.lvwList, Qt::Key_Delete);
        // Read while the dialog is still open: the rows must follow the removal at once, not at
        // the next opening.
        left = Captions(chooser);
        QTest::mouseClick(chooser.btnCancel, Qt::LeftButton);
        return dialog.result();
    });
    QString chosen = listFile;
    // Cancel gives false even after a removal: Delete changes the list file immediately and does
    // not wait for OK.
    QVERIFY(!ChooseSavedFile(Comment, chosen));
    Storage::SetListLockTimeoutForTesting(0);
    QVERIFY(dialogs.unexpected().isEmpty());
    QFile list(listFile);
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QByteArray written = list.readAll();
    if (after.isEmpty()) {
        QCOMPARE(written, content);
        QCOMPARE(left.size(), 4);
    } else {
        // fromLatin1 turns the byte FF into U+00FF so that arg can fill in the path; toUtf8 then
        // writes it as C3 BF, and the replace puts the single byte FF back.
        QCOMPARE(written, QString::fromLatin1(after).arg(present).toUtf8().replace("\xc3\xbf", "\xff"));
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.at(0), present);
    }
    if (locked) {
        QCOMPARE(dialogs.messages().size(), 1);
        QVERIFY2(dialogs.messages().at(0).contains(listFile), qPrintable(dialogs.messages().at(0)));
    } else {
        QVERIFY(dialogs.messages().isEmpty());
    }
}

// A list of a million lines asks the file system about the rows on the screen only.
void TestChooser::existenceAskedOnlyForShownRows()
{
    QByteArray content;
    // A line takes at most 44 bytes: 30 up to the number, 6 digits and 8 for the rest. 60 bytes
    // each is therefore enough for one allocation without regrowth.
    content.reserve(60 * 1000000);
    for (int i = 0; i < 1000000; ++i)
        content += "/nowhere/declarations/project_" + QByteArray::number(i) + "/p.xml\r\n";
    const QString listFile = writeList(content);
    // The text is on disk now; the test does not keep its own copy in memory while the chooser
    // loads the list.
    content.clear();
    Platform::DialogRecorder dialogs;
    // -1 marks that the lambda never ran; both range checks below reject it.
    int lookups = -1;
    int atBottom = -1;
    dialogs.answerModal([&](QDialog& dialog) {
        auto& chooser = static_cast<TfrmListFile&>(dialog);
        ShowChooser(dialog);
        // Gives the view time to paint, since the lookups are expected to come from rows being
        // shown.
        QTest::qWait(50);
        lookups = chooser.Lines->existenceLookups();
        chooser.lvwList->scrollToBottom();
        QTest::qWait(50);
        // The counter runs on from the first reading, so this value includes the rows at the top
        // as well.
        atBottom = chooser.Lines->existenceLookups();
        QTest::mouseClick(chooser.btnCancel, Qt::LeftButton);
        return dialog.result();
    });
    QElapsedTimer timer;
    timer.start();
    QString chosen = listFile;
    QVERIFY(!ChooseSavedFile(Comment, chosen));
    QVERIFY2(lookups > 0 && lookups <= 50, qPrintable(QString::number(lookups)));
    // More than before proves that the rows at the bottom were looked up once they came into view;
    // at most 100 in total proves that the 999,900 or more others were not asked about while
    // scrolling past.
    QVERIFY2(atBottom > lookups && atBottom <= 100, qPrintable(QString::number(atBottom)));
    QVERIFY2(timer.elapsed() < 10000, qPrintable(u"%1 ms"_s.arg(timer.elapsed())));
}

QTEST_MAIN(TestChooser)
#include "test_chooser.moc"
