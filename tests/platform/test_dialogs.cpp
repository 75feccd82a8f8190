/*
 * Checks the program's dialogs at three levels: the pure functions that prepare texts, file
 * filters and window positions, the DialogRecorder that answers in place of a user, and the real
 * dialogs on the screen. Calls go through Platform::Dialogs(), which returns the provider in
 * force: a recorder installs itself for its lifetime, and SetDialogProvider(nullptr) selects the
 * real one. A real dialog blocks its caller until it is closed, so those tests first arm
 * WhenShown, whose timer fires inside the dialog's own event loop, reads what is shown and closes
 * it. Only then does the call return and the comparison begin.
 */
#include "platform/Dialogs.h"
#include "platform/ScreenPlacement.h"
#include "testing/DialogRecorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using Platform::DialogRecorder;
using Platform::DialogRequest;
using Platform::MsgButtons;
using Platform::MsgIcon;
using Platform::MsgResult;

// The enums are used as column types of the test tables, which store their values as meta types.
Q_DECLARE_METATYPE(Platform::MsgIcon)
Q_DECLARE_METATYPE(Platform::MsgButtons)
Q_DECLARE_METATYPE(Platform::MsgResult)

namespace {

// Runs `action` on the modal dialog of class T as soon as it is shown.
template <typename T> void WhenShown(std::function<void(T&)> action)
{
    // The timer has no parent and frees itself after its one action. Until a modal dialog of class
    // T is active it keeps polling, so the caller must go on to show one while the variables its
    // action refers to still exist.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        // Null both when no modal dialog is active and when it is of another class; either way the
        // next tick tries again.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before the action, so that an event loop started by the action cannot run it
            // a second time. deleteLater is needed because the timer is still emitting its signal.
            timer->stop();
            timer->deleteLater();
            action(*dialog);
        }
    });
    timer->start();
}

} // namespace

class DialogsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test and every data row. The real plain message and error report show this
    // name as their caption.
    void init() { QCoreApplication::setApplicationName(u"Quorvel"_s); }

    void errorReportText_data();
    void errorReportText();
    void qtFilter_data();
    void qtFilter();
    void placeInArea_data();
    void placeInArea();

    void recorderKeepsOrderAndAnswersByKind();
    void recorderAnswersNeutrallyWhenNothingQueued_data();
    void recorderAnswersNeutrallyWhenNothingQueued();
    void recorderActsOnModalDialog();
    void recorderRestoresPreviousProvider();
    void shorthandsUseTheProgramCaption();

    void realMessageBox_data();
    void realMessageBox();
    void realPlainMessageAndErrorReport();
    void realDialogsGiveTheActivationBack_data();
    void realDialogsGiveTheActivationBack();
    void realSaveDialog();
    void realOpenDialogCancel();
};

// The rule compares the last character with the full stop, U+002E: a stop is added only if the
// character sorts after it. So "!" (U+0021), ")" (U+0029) and a blank (U+0020) end the text as
// they are, while "/" (U+002F), "5" (U+0035) and the Chinese full stop (U+3002) get one more.
void DialogsTest::errorReportText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain text gets a stop")
        << u"'x' is not a valid floating point value"_s << u"'x' is not a valid floating point value."_s;
    QTest::newRow("already a stop") << u"Done."_s << u"Done."_s;
    QTest::newRow("exclamation sorts before the stop") << u"x!"_s << u"x!"_s;
    QTest::newRow("closing parenthesis sorts before it") << u"(a)"_s << u"(a)"_s;
    QTest::newRow("slash sorts after it") << u"a/"_s << u"a/."_s;
    QTest::newRow("Chinese full stop is not a stop") << u"保存失败。"_s << u"保存失败。."_s;
    QTest::newRow("digit") << u"code 5"_s << u"code 5."_s;
    // There is no last character to compare, and no lone stop may appear.
    QTest::newRow("empty stays empty") << QString() << QString();
    QTest::newRow("blank sorts before it") << u"a "_s << u"a "_s;
}

void DialogsTest::errorReportText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Platform::ErrorReportText(text), expected);
}

// The input alternates descriptions and patterns, divided by "|"; Qt wants "description
// (patterns)" with ";;" between entries and blanks between patterns. For example,
// "XML文件|*.xml|全部|*.*" has four parts and gives two entries.
void DialogsTest::qtFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("every file") << u"*.*|*.*"_s << u"*.* (*.*)"_s;
    // The description already ends in its own patterns in brackets, so adding them would show them
    // twice.
    QTest::newRow("xml, its patterns named once") << u"XML文件(*.xml)|*.xml"_s << u"XML文件(*.xml)"_s;
    QTest::newRow("two entries naming their patterns")
        << u"Excel 工作簿 (*.xlsx)|*.xlsx|CSV 文件 (*.csv)|*.csv"_s << u"Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"_s;
    // Brackets alone are not enough to leave the patterns out: these name *.txt, but the entry
    // selects *.xml, which has to be added for Qt to filter by it.
    QTest::newRow("other patterns in the description")
        << u"XML文件(*.txt)|*.xml"_s << u"XML文件(*.txt) (*.xml)"_s;
    QTest::newRow("two entries") << u"XML文件|*.xml|全部|*.*"_s << u"XML文件 (*.xml);;全部 (*.*)"_s;
    QTest::newRow("several patterns") << u"文档|*.doc;*.txt"_s << u"文档 (*.doc *.txt)"_s;
    QTest::newRow("empty") << QString() << QString();
}

void DialogsTest::qtFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(Platform::QtFilterFromPairs(filter), expected);
}

// A window opens inside the screen's available area: centred, and cut to the area when larger.
void DialogsTest::placeInArea_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");
    // The frame counts in centring: 947 + 8 = 955 wide leaves 325, half of it 162; 556 + 27 = 583
    // high leaves 441, half of it 220. Halves are rounded down, and the size returned is the
    // client's, without the frame.
    QTest::newRow("fits: centred") << QSize(947, 556) << QSize(8, 27) << QRect(0, 0, 1280, 1024)
                                   << QRect(162, 220, 947, 556);
    // 1280 x 1024 at a scale factor of 1.5, a panel of 40 device pixels at the bottom.
    QTest::newRow("too wide at 1.5") << QSize(947, 556) << QSize(8, 27) << QRect(0, 0, 853, 656)
                                     << QRect(0, 36, 845, 556);
    // Both sides are cut to the area less the frame: 640 - 8 = 632 and 480 - 27 = 453, with the
    // corner at the area's own.
    QTest::newRow("too wide and too high") << QSize(947, 556) << QSize(8, 27) << QRect(0, 0, 640, 480)
                                           << QRect(0, 0, 632, 453);
    // The area's origin is added to the centring: 1280 + (1024 - 400) / 2 = 1592 and 30 + (738 -
    // 300) / 2 = 249.
    QTest::newRow("a second screen, an area not at 0,0") << QSize(400, 300) << QSize(0, 0)
                                                         << QRect(1280, 30, 1024, 738) << QRect(1592, 249, 400, 300);
}

void DialogsTest::placeInArea()
{
    QFETCH(QSize, client);
    QFETCH(QSize, frame);
    QFETCH(QRect, available);
    QFETCH(QRect, placed);
    const QRect result = Platform::PlaceInArea(client, frame, available);
    QCOMPARE(result, placed);
    // Holds for each row whatever its expected values: the position is that of the frame's corner,
    // so the frame is added to the size before asking whether the whole window lies in the area.
    QVERIFY(available.contains(QRect(result.topLeft(), result.size() + frame)));
}

void DialogsTest::recorderKeepsOrderAndAnswersByKind()
{
    DialogRecorder recorder;
    // Queued out of the order of the requests: each kind takes its own answers.
    recorder.answerSave(u"/tmp/a/b.xml"_s);
    recorder.answerOpen(u"/tmp/c.doc"_s);
    // Two message answers, used first in, first out: Yes goes to the question and Ok to the last
    // box. The plain message and the error report between them take none.
    recorder.answerMessage(MsgResult::Yes);
    recorder.answerMessage(MsgResult::Ok);

    auto& dialogs = Platform::Dialogs();
    QCOMPARE(dialogs.messageBox(u"清空？"_s, u"提问"_s, MsgIcon::Question, MsgButtons::YesNo),
             MsgResult::Yes);
    QCOMPARE(dialogs.openFileName(u"*.*|*.*"_s, u"/home"_s), std::optional<QString>(u"/tmp/c.doc"_s));
    dialogs.showMessage(u"plain"_s);
    QCOMPARE(dialogs.saveFileName(u"XML文件(*.xml)|*.xml"_s, u"/work"_s, u"项目.xml"_s),
             std::optional<QString>(u"/tmp/a/b.xml"_s));
    dialogs.errorReport(u"escaped"_s);
    QCOMPARE(dialogs.messageBox(u"完成"_s, u"提示"_s, MsgIcon::Information, MsgButtons::Ok), MsgResult::Ok);

    QVERIFY(recorder.unexpected().isEmpty());
    // The texts of all three message kinds in the order shown; the file dialogs are left out.
    QCOMPARE(recorder.messages(), (QStringList{u"清空？"_s, u"plain"_s, u"escaped"_s, u"完成"_s}));
    const QList<DialogRequest> requests = recorder.requests();
    QCOMPARE(requests.size(), 6);
    QCOMPARE(requests[0].kind, DialogRequest::Kind::MessageBox);
    QCOMPARE(requests[0].caption, u"提问"_s);
    QCOMPARE(requests[0].icon, MsgIcon::Question);
    QCOMPARE(requests[0].buttons, MsgButtons::YesNo);
    QCOMPARE(requests[1].kind, DialogRequest::Kind::OpenFile);
    // For a file dialog the text field holds the filter, in the program's own form and not in
    // Qt's.
    QCOMPARE(requests[1].text, u"*.*|*.*"_s);
    QCOMPARE(requests[1].initialDir, u"/home"_s);
    QCOMPARE(requests[2].kind, DialogRequest::Kind::ShowMessage);
    QCOMPARE(requests[3].kind, DialogRequest::Kind::SaveFile);
    QCOMPARE(requests[3].text, u"XML文件(*.xml)|*.xml"_s);
    QCOMPARE(requests[3].initialDir, u"/work"_s);
    QCOMPARE(requests[3].proposedName, u"项目.xml"_s);
    QCOMPARE(requests[4].kind, DialogRequest::Kind::ErrorReport);
    QCOMPARE(requests[5].icon, MsgIcon::Information);

    // takeRequests hands the list over and empties it, where requests() leaves it in place.
    QCOMPARE(recorder.takeRequests().size(), 6);
    QVERIFY(recorder.requests().isEmpty());
}

void DialogsTest::recorderAnswersNeutrallyWhenNothingQueued_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("message box with OK") << int(DialogRequest::Kind::MessageBox);
    // -1 is no kind of the enum. It marks the second message box case, since the kind alone does
    // not tell a Yes/No question from a box with only OK.
    QTest::newRow("question with Yes and No") << -1;
    QTest::newRow("open") << int(DialogRequest::Kind::OpenFile);
    QTest::newRow("save") << int(DialogRequest::Kind::SaveFile);
    QTest::newRow("modal") << int(DialogRequest::Kind::Modal);
}

// With nothing queued the recorder gives the answer that changes least: Ok where it is the only
// button, No to a question, no file name, Rejected for a modal dialog. It also notes the request
// as unexpected, so a test can tell a forgotten answer from a planned one.
void DialogsTest::recorderAnswersNeutrallyWhenNothingQueued()
{
    QFETCH(int, kind);
    DialogRecorder recorder;
    auto& dialogs = Platform::Dialogs();
    switch (kind) {
    case int(DialogRequest::Kind::MessageBox):
        QCOMPARE(dialogs.messageBox(u"t"_s, u"提示"_s, MsgIcon::Information, MsgButtons::Ok), MsgResult::Ok);
        break;
    case -1:
        QCOMPARE(dialogs.messageBox(u"t"_s, u"提问"_s, MsgIcon::Question, MsgButtons::YesNo), MsgResult::No);
        break;
    case int(DialogRequest::Kind::OpenFile):
        QCOMPARE(dialogs.openFileName(u"*.*|*.*"_s, QString()), std::nullopt);
        break;
    case int(DialogRequest::Kind::SaveFile):
        QCOMPARE(dialogs.saveFileName(u"*.*|*.*"_s, QString(), u"a"_s), std::nullopt);
        break;
    case int(DialogRequest::Kind::Modal): {
        QDialog dialog;
        dialog.setObjectName(u"frmListFile"_s);
        QCOMPARE(dialogs.execModal(dialog), int(QDialog::Rejected));
        // The recorder never shows the dialog, so a test cannot hang on it.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(recorder.unexpected().constFirst().dialogName, u"frmListFile"_s);
        break;
    }
    }
    // The request is listed in both places, once each.
    QCOMPARE(recorder.unexpected().size(), 1);
    QCOMPARE(recorder.requests().size(), 1);
}

void DialogsTest::recorderActsOnModalDialog()
{
    DialogRecorder recorder;
    QDialog* seen = nullptr;
    // The queued function gets the caller's own dialog, not a copy, so a test can fill in its
    // fields. What it returns becomes the result of execModal.
    recorder.answerModal([&seen](QDialog& dialog) {
        seen = &dialog;
        return int(QDialog::Accepted);
    });
    QDialog dialog;
    dialog.setObjectName(u"frmListFile"_s);
    QCOMPARE(Platform::Dialogs().execModal(dialog), int(QDialog::Accepted));
    QCOMPARE(seen, &dialog);
    QCOMPARE(recorder.requests().constFirst().dialogName, u"frmListFile"_s);
    QVERIFY(recorder.unexpected().isEmpty());
}

void DialogsTest::recorderRestoresPreviousProvider()
{
    // Taken before any recorder exists in this test, to compare with once they are gone.
    Platform::DialogProvider* real = &Platform::Dialogs();
    {
        DialogRecorder outer;
        QCOMPARE(&Platform::Dialogs(), &outer);
        {
            DialogRecorder inner;
            QCOMPARE(&Platform::Dialogs(), &inner);
            Platform::Dialogs().showMessage(u"inner"_s);
        }
        // The inner recorder's end brings back the one before it and not the real provider, so
        // recorders can be nested.
        QCOMPARE(&Platform::Dialogs(), &outer);
        Platform::Dialogs().showMessage(u"outer"_s);
        // The inner message is missing here: only the provider in force sees a request.
        QCOMPARE(outer.messages(), QStringList{u"outer"_s});
    }
    QCOMPARE(&Platform::Dialogs(), real);

    DialogRecorder recorder;
    // Null selects the real provider even while a recorder is alive.
    Platform::SetDialogProvider(nullptr);
    QCOMPARE(&Platform::Dialogs(), real);
    // Put back so that the recorder is in force again when its destructor runs.
    Platform::SetDialogProvider(&recorder);
}

void DialogsTest::shorthandsUseTheProgramCaption()
{
    DialogRecorder recorder;
    // One answer for each box. With none left over or missing, the empty unexpected() below shows
    // that both shorthands ask through messageBox.
    recorder.answerMessage(MsgResult::Ok);
    recorder.answerMessage(MsgResult::Ok);
    Platform::InfoBox(u"没有需要选择的文件！"_s);
    Platform::WarningBox(u"写入失败"_s);
    QVERIFY(recorder.unexpected().isEmpty());
    const QList<DialogRequest> requests = recorder.requests();
    QCOMPARE(requests.size(), 2);
    for (const DialogRequest& request : requests) {
        QCOMPARE(request.caption, u"提示"_s);
        QCOMPARE(request.buttons, MsgButtons::Ok);
    }
    QCOMPARE(requests[0].icon, MsgIcon::Information);
    QCOMPARE(requests[1].icon, MsgIcon::Warning);
}

// The icon and the button to press are kept as plain int, so that Qt's own enums need no meta type
// here.
void DialogsTest::realMessageBox_data()
{
    QTest::addColumn<MsgIcon>("icon");
    QTest::addColumn<MsgButtons>("buttons");
    QTest::addColumn<int>("qtIcon");
    QTest::addColumn<int>("press");
    QTest::addColumn<MsgResult>("expected");
    QTest::newRow("information OK") << MsgIcon::Information << MsgButtons::Ok << int(QMessageBox::Information)
                                    << int(QMessageBox::Ok) << MsgResult::Ok;
    QTest::newRow("warning OK") << MsgIcon::Warning << MsgButtons::Ok << int(QMessageBox::Warning)
                                << int(QMessageBox::Ok) << MsgResult::Ok;
    QTest::newRow("question Yes") << MsgIcon::Question << MsgButtons::YesNo << int(QMessageBox::Question)
                                  << int(QMessageBox::Yes) << MsgResult::Yes;
    QTest::newRow("question No") << MsgIcon::Question << MsgButtons::YesNo << int(QMessageBox::Question)
                                 << int(QMessageBox::No) << MsgResult::No;
    QTest::newRow("stop") << MsgIcon::Stop << MsgButtons::Ok << int(QMessageBox::Critical)
                          << int(QMessageBox::Ok) << MsgResult::Ok;
}

void DialogsTest::realMessageBox()
{
    QFETCH(MsgIcon, icon);
    QFETCH(MsgButtons, buttons);
    QFETCH(int, qtIcon);
    QFETCH(int, press);
    QFETCH(MsgResult, expected);

    Platform::SetDialogProvider(nullptr);
    QString caption, text;
    // -1 is none of QMessageBox's icons, so a box that was never inspected cannot pass.
    int shownIcon = -1;
    QMessageBox::StandardButtons shownButtons;
    // A value that cannot be a real parent and is never dereferenced. The comparison with nullptr
    // at the end then holds only if the action ran and the box truly had no parent.
    QWidget* parent = reinterpret_cast<QWidget*>(1);
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        caption = box.windowTitle();
        text = box.text();
        shownIcon = box.icon();
        shownButtons = box.standardButtons();
        parent = box.parentWidget();
        // The click closes the box and decides its result; messageBox below returns only after it,
        // with all the captured values filled in.
        box.button(QMessageBox::StandardButton(press))->click();
    });
    const MsgResult result = Platform::Dialogs().messageBox(u"确定要清空吗？"_s, u"提问"_s, icon, buttons);
    QCOMPARE(result, expected);
    QCOMPARE(caption, u"提问"_s);
    QCOMPARE(text, u"确定要清空吗？"_s);
    QCOMPARE(shownIcon, qtIcon);
    QCOMPARE(shownButtons, buttons == MsgButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                                        : QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(parent, nullptr);
}

void DialogsTest::realPlainMessageAndErrorReport()
{
    Platform::SetDialogProvider(nullptr);
    QStringList seen;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        seen << box.windowTitle() << box.text() << QString::number(box.icon());
        box.button(QMessageBox::Ok)->click();
    });
    Platform::Dialogs().showMessage(u"'1.2.3' is not a valid floating point value"_s);
    // WhenShown serves a single dialog, so it is armed again for the second one.
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        seen << box.windowTitle() << box.text() << QString::number(box.icon());
        box.button(QMessageBox::Ok)->click();
    });
    Platform::Dialogs().errorReport(u"Floating point division by zero"_s);
    // The plain message keeps its text and has no icon, while the error report gains a full stop
    // and the critical icon. Both carry the program's name.
    QCOMPARE(seen,
             (QStringList{u"Quorvel"_s, u"'1.2.3' is not a valid floating point value"_s,
                          QString::number(QMessageBox::NoIcon), u"Quorvel"_s,
                          u"Floating point division by zero."_s, QString::number(QMessageBox::Critical)}));
}

void DialogsTest::realDialogsGiveTheActivationBack_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("message box") << 0;
    QTest::newRow("plain message") << 1;
    QTest::newRow("error report") << 2;
    QTest::newRow("the program's own modal dialog") << 3;
}

// The keyboard must go on working in the window the user was in: after each dialog (one right
// after another, as a command's chooser and its completion message) that window is active again
// with the focus where it was.
void DialogsTest::realDialogsGiveTheActivationBack()
{
    QFETCH(int, kind);
    Platform::SetDialogProvider(nullptr);
    QWidget window;
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    second->move(0, 30);
    window.resize(200, 80);
    window.show();
    window.activateWindow();
    // The window system grants activation some time after it is asked for, and focus cannot be
    // tested before that.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The second field and not the first, so that focus merely falling back to the start of the
    // window would be noticed.
    second->setFocus();
    QTRY_VERIFY(second->hasFocus());
    (void)first;

    const auto run = [kind] {
        // QDialog as the class also matches the message boxes derived from it, so one action
        // closes all four kinds. It is armed anew on each run.
        WhenShown<QDialog>([](QDialog& dialog) { dialog.done(QDialog::Accepted); });
        switch (kind) {
        case 0:
            Platform::Dialogs().messageBox(u"加载数据文件完成！"_s, u"提示"_s, MsgIcon::Information,
                                           MsgButtons::Ok);
            break;
        case 1:
            Platform::Dialogs().showMessage(u"'x' is not a valid floating point value"_s);
            break;
        case 2:
            Platform::Dialogs().errorReport(u"failure"_s);
            break;
        default: {
            QDialog own;
            Platform::Dialogs().execModal(own);
        }
        }
    };
    // The second round opens a dialog straight after the first has given the window back, the case
    // of a chooser followed by its completion message.
    for (int round = 0; round < 2; ++round) {
        run();
        // Retried, because activation and focus return through events after the dialog has closed.
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(second));
    }
}

void DialogsTest::realSaveDialog()
{
    Platform::SetDialogProvider(nullptr);
    // A new, empty folder: the proposed file does not exist yet, so no question about overwriting
    // can hold up the dialog.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList filters;
    QString shownDir, proposed;
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        filters = dialog.nameFilters();
        shownDir = dialog.directory().absolutePath();
        // The name of the input field inside Qt's own file dialog. If it is not found, for
        // instance because the system's native dialog is used, the proposed name stays empty and
        // the comparison below fails.
        if (auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_s))
            proposed = name->text();
        // QFileDialog declares accept() protected, while in QDialog it is public. The call is
        // virtual, so it still runs the file dialog's own version, which checks the name and sets
        // the selected file.
        static_cast<QDialog&>(dialog).accept(); // QFileDialog::accept, as the Save button
    });
    const std::optional<QString> chosen =
        Platform::Dialogs().saveFileName(u"XML文件(*.xml)|*.xml"_s, dir.path(), u"项目甲.xml"_s);
    QCOMPARE(filters, QStringList{u"XML文件(*.xml)"_s});
    QCOMPARE(shownDir, QDir(dir.path()).absolutePath());
    QCOMPARE(proposed, u"项目甲.xml"_s);
    // The answer is the full path, the folder joined with the proposed name, though no file has
    // been written.
    QCOMPARE(chosen, std::optional<QString>(QDir(dir.path()).absoluteFilePath(u"项目甲.xml"_s)));
}

// Cancelling gives no value rather than an empty name, the same answer the recorder gives when
// nothing is queued.
void DialogsTest::realOpenDialogCancel()
{
    Platform::SetDialogProvider(nullptr);
    WhenShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    QCOMPARE(Platform::Dialogs().openFileName(u"*.*|*.*"_s, QDir::tempPath()), std::nullopt);
}

// A plain QApplication is enough here, as no test lets an exception escape from an event handler.
QTEST_MAIN(DialogsTest)
#include "test_dialogs.moc"
