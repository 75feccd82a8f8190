// The numeric fields of the declaration window as the user meets them: which keys they accept, the
// reductions computed while typing, and what happens when the focus leaves a field.
#include "testing/WindowFixture.h"

#include "platform/FlatEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using Platform::DialogRequest;

namespace {

// The 21 numeric fields.
const QStringList NumericFields = {
    u"edtInvest"_s,
    u"edtFactInvest"_s,
    u"edtDeclareBonus"_s,
    u"edtPreCod"_s,
    u"edtAftCod"_s,
    u"edtCleCod"_s,
    u"edtPreSo"_s,
    u"edtAftSo"_s,
    u"edtCleSo"_s,
    u"edPreNh"_s,
    u"edtAftNh"_s,
    u"edtCleNh"_s,
    u"edtGovInvest"_s,
    u"edtSelfPrepare"_s,
    u"edtProjectReadyDone1"_s,
    u"edtInvestReadyDone1"_s,
    u"edtProjectReadyDone"_s,
    u"edtInvestReadyDone"_s,
    u"edtGovInvest1"_s,
    u"edtBankProvide"_s,
    u"edtSelfPrepare1"_s,
};

// Builds the exact message the tests compare with, quoting the field's text unchanged: "1..2"
// gives '1..2' is not a valid floating point value, and two blanks stay two blanks between the
// quotes.
QString NotANumber(const QString& text)
{
    return u"'%1' is not a valid floating point value"_s.arg(text);
}

// What a row expects when the focus leaves the field. leavingField turns PlainMessage into a
// request of kind ShowMessage, and MessageBox into one whose caption, icon and buttons are
// compared as well.
enum class Shown
{
    Nothing,
    PlainMessage,
    MessageBox
};

// Records like the fixture's recorder, and moves the activation the way a real modal message does:
// a window of its own takes the activation (and the focus) and gives it back when it is closed.
// Only then does the control that had just received the focus get it for real and lose it again
// when the failing field takes the focus back.
class ModalRecorder : public Platform::DialogRecorder
{
public:
    void showMessage(const QString& text) override
    {
        // The request is recorded before the activation moves. Waiting for the windows runs the
        // event loop, so a message caused by those focus changes would be listed after this one.
        DialogRecorder::showMessage(text);
        PassActivation();
    }
    Platform::MsgResult messageBox(const QString& text, const QString& caption, Platform::MsgIcon icon,
                                   Platform::MsgButtons buttons) override
    {
        // The answer is fetched first and returned last, so the caller gets it after the focus has
        // already gone away and come back.
        const Platform::MsgResult result = DialogRecorder::messageBox(text, caption, icon, buttons);
        PassActivation();
        return result;
    }

private:
    static void PassActivation()
    {
        // Null when no window of the application is active; the dialog is then shown and hidden
        // and nothing is reactivated.
        QWidget* owner = QApplication::activeWindow();
        QDialog dialog;
        // Declared after its parent and so destroyed before it, which takes it off the dialog's
        // child list; the dialog does not delete it a second time.
        QPushButton ok(u"OK"_s, &dialog);
        ok.setDefault(true);
        dialog.show();
        dialog.activateWindow();
        // Sets Qt's own notion of the active window directly, in addition to the request made to
        // the window system. The result of the wait is dropped on purpose: a timeout is not a
        // failure of the test using the recorder.
        QApplication::setActiveWindow(&dialog);
        (void)QTest::qWaitForWindowActive(&dialog);
        // Hidden before the owner is activated, so the focus goes back in the same order as after
        // closing a real message.
        dialog.hide();
        if (owner) {
            owner->activateWindow();
            QApplication::setActiveWindow(owner);
            (void)QTest::qWaitForWindowActive(owner);
        }
    }
};

} // namespace

// Qt Test runs the private slots as tests and feeds those with a matching _data slot one row at a
// time. Each test builds its own WindowFixture, so texts, focus and recorded messages do not carry
// over between rows; the clipboard belongs to the whole process and does. The class is declared in
// a source file, so its moc output has to be included at the end.
class TestEntry : public QObject
{
    Q_OBJECT

private:
    // The field of that name, on the page shown (a field on a hidden page cannot take the focus).
    static Platform::FlatEdit* Field(WindowFixture& f, const QString& name)
    {
        // The lookup is by object name and type. An unknown name gives null and leaves the page
        // alone, which is why the data-driven tests verify the pointer before they use it.
        auto* edit = f->findChild<Platform::FlatEdit*>(name);
        if (edit && f->Notebook1Page0->isAncestorOf(edit))
            f->Notebook1->setCurrentIndex(TfrmMain::PagePointSource);
        else if (edit && f->Notebook1Page1->isAncestorOf(edit))
            f->Notebook1->setCurrentIndex(TfrmMain::PagePublicWelfare);
        return edit;
    }

private slots:
    void typingKeepsDigitsAndPointOnly_data()
    {
        // One row per field, named after it, so a failure report tells which field broke the
        // common typing rule.
        QTest::addColumn<QString>("name");
        for (const QString& name : NumericFields)
            QTest::newRow(qPrintable(name)) << name;
    }

    void typingKeepsDigitsAndPointOnly()
    {
        QFETCH(QString, name);
        WindowFixture f;
        Platform::FlatEdit* edit = Field(f, name);
        QVERIFY(edit);
        WindowFixture::focus(edit);

        // Of these ten characters 7, 8, the point and 9 survive; the letters, the comma, the minus
        // and the blank are dropped. Signs, exponents and blanks can therefore reach a field only
        // through setText, as some rows further down do.
        WindowFixture::type(edit, u"7a,- x8.9E"_s);
        QCOMPARE(edit->text(), u"78.9"_s);

        // The clipboard shortcuts arrive as control characters and are discarded with them.
        QGuiApplication::clipboard()->setText(u"55"_s);
        // The clipboard holds 55, which is not part of the field's text, so a paste that got
        // through would show.
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), u"78.9"_s);
        // With everything selected, a working cut would empty the field. As it is discarded, the
        // selection is still there for the copy below, which would replace the 55 on the clipboard
        // by 78.9 if it worked.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(edit->text(), u"78.9"_s);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"55"_s);

        // Keys without a character still edit.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), u"78."_s);
        // From the start of "78." Delete removes the 7 and leaves "8.".
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(edit->text(), u"8."_s);
        QVERIFY(edit->hasFocus());
        QCOMPARE(f.dialogs.messages(), QStringList());
    }

    void tabLeavesNumericField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("forward");
        // Two rows per field, 42 in all, because leaving forwards and backwards reaches different
        // neighbours.
        for (const QString& name : NumericFields) {
            QTest::newRow(qPrintable(name + u" Tab"_s)) << name << true;
            QTest::newRow(qPrintable(name + u" Shift+Tab"_s)) << name << false;
        }
    }

    void tabLeavesNumericField()
    {
        QFETCH(QString, name);
        QFETCH(bool, forward);
        WindowFixture f;
        Platform::FlatEdit* edit = Field(f, name);
        QVERIFY(edit);
        // The field is left empty or as the start-up filled it, so this test is about moving the
        // focus and not about the number checks.
        WindowFixture::focus(edit);
        // Qt reports Shift+Tab as the key Backtab with the Shift modifier, so the backward case
        // sends that and not Key_Tab.
        if (forward)
            QTest::keyClick(edit, Qt::Key_Tab);
        else
            QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(!edit->hasFocus());
        // Losing the focus is not enough: it must arrive at another widget of the window and not
        // vanish, which would give null here.
        QWidget* now = QApplication::focusWidget();
        QVERIFY(now && f->isAncestorOf(now));
        QCOMPARE(f.dialogs.messages(), QStringList());
    }

    // The rows cover four behaviours: fields rewritten with two fixed decimals, fields rewritten
    // without needless zeros, fields that are tested but left as typed, and percentages with a
    // range. In the rows that expect a message, the expected text equals the input, because a
    // failing field keeps what the user wrote.
    void leavingField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("typed"); // typed by the user, else set by the program
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<Shown>("shown");
        QTest::addColumn<QString>("message");

        // Both texts demand a value from 0 to 100, the first for the completed work and the second
        // for the completed share of the investment. A mix-up between the project and invest
        // fields therefore shows in the comparison.
        const QString works = u"已完成工作量的范围在0到100之间！"_s;
        const QString invested = u"已完成投资比率的范围在0到100之间！"_s;
        const Shown none = Shown::Nothing;
        const Shown plain = Shown::PlainMessage;
        const Shown box = Shown::MessageBox;

        // Rewritten as "0.00".
        QTest::newRow("bonus 5") << u"edtDeclareBonus"_s << true << u"5"_s << u"5.00"_s << none << QString();
        // A lone point is accepted and counts as zero, so it becomes "0.00".
        QTest::newRow("bonus point") << u"edtDeclareBonus"_s << true << u"."_s << u"0.00"_s << none
                                     << QString();
        // A 5 in the third decimal rounds up, so 12.345 becomes 12.35.
        QTest::newRow("bonus rounds")
            << u"edtDeclareBonus"_s << true << u"12.345"_s << u"12.35"_s << none << QString();
        // An empty field stays empty; it is not turned into "0.00".
        QTest::newRow("bonus empty") << u"edtDeclareBonus"_s << true << QString() << QString() << none
                                     << QString();
        QTest::newRow("bonus 1..2") << u"edtDeclareBonus"_s << true << u"1..2"_s << u"1..2"_s << plain
                                    << NotANumber(u"1..2"_s);
        // Rewritten as "#.##".
        QTest::newRow("fact 5") << u"edtFactInvest"_s << true << u"5"_s << u"5"_s << none << QString();
        // This format drops trailing zeros, so 5.10 becomes 5.1.
        QTest::newRow("fact 5.10") << u"edtFactInvest"_s << true << u"5.10"_s << u"5.1"_s << none
                                   << QString();
        // The zero before the point is dropped too, so 0.5 becomes ".5".
        QTest::newRow("gov 0.5") << u"edtGovInvest"_s << true << u"0.5"_s << u".5"_s << none << QString();
        // The point counts as zero, and zero has no digit to show in this format, so the field
        // ends up empty without a message. The row "bank 0" shows the same for a typed 0.
        QTest::newRow("gov point") << u"edtGovInvest"_s << true << u"."_s << QString() << none << QString();
        QTest::newRow("gov 1.2.3") << u"edtGovInvest"_s << true << u"1.2.3"_s << u"1.2.3"_s << plain
                                   << NotANumber(u"1.2.3"_s);
        // Blanks are not treated as empty here and fail. They have to be set by the program
        // because typing discards them.
        QTest::newRow("gov blanks") << u"edtGovInvest"_s << false << u"  "_s << u"  "_s << plain
                                    << NotANumber(u"  "_s);
        // Zeros in front of the decimal point are significant and stay, so 100 does not shrink to
        // 1.
        QTest::newRow("self 100") << u"edtSelfPrepare"_s << true << u"100"_s << u"100"_s << none << QString();
        // The nearest double to 2.675 lies slightly below it, so formatting the binary value
        // exactly would give 2.67. The expected 2.68 requires rounding by the decimal digits.
        QTest::newRow("gov1 2.675") << u"edtGovInvest1"_s << true << u"2.675"_s << u"2.68"_s << none
                                    << QString();
        QTest::newRow("bank 0") << u"edtBankProvide"_s << true << u"0"_s << QString() << none << QString();
        QTest::newRow("self1 1..2") << u"edtSelfPrepare1"_s << true << u"1..2"_s << u"1..2"_s << plain
                                    << NotANumber(u"1..2"_s);
        // Tested, never rewritten.
        QTest::newRow("invest 5") << u"edtInvest"_s << true << u"5"_s << u"5"_s << none << QString();
        // The trailing zero survives, unlike in edtFactInvest. The edtInvest rows use readable
        // texts only, since this field is checked during typing and a bad text would already break
        // the comparison made before Tab is pressed.
        QTest::newRow("invest 5.10") << u"edtInvest"_s << true << u"5.10"_s << u"5.10"_s << none << QString();
        QTest::newRow("invest point") << u"edtInvest"_s << true << u"."_s << u"."_s << none << QString();
        QTest::newRow("precod 007") << u"edtPreCod"_s << true << u"007"_s << u"007"_s << none << QString();
        // The partner field edtAftCod is empty, so no reduction is computed while this is typed
        // and the first message comes from leaving the field.
        QTest::newRow("precod 1.2.3")
            << u"edtPreCod"_s << true << u"1.2.3"_s << u"1.2.3"_s << plain << NotANumber(u"1.2.3"_s);
        // Blanks pass in this field, whereas the same text fails in edtGovInvest.
        QTest::newRow("precod blanks") << u"edtPreCod"_s << false << u"  "_s << u"  "_s << none << QString();
        QTest::newRow("aftcod 1..") << u"edtAftCod"_s << true << u"1.."_s << u"1.."_s << plain
                                    << NotANumber(u"1.."_s);
        QTest::newRow("clecod 1..2") << u"edtCleCod"_s << true << u"1..2"_s << u"1..2"_s << plain
                                     << NotANumber(u"1..2"_s);
        // One point alone passes, as the row "invest point" shows; two do not.
        QTest::newRow("preso ..") << u"edtPreSo"_s << true << u".."_s << u".."_s << plain
                                  << NotANumber(u".."_s);
        QTest::newRow("aftso 3.5") << u"edtAftSo"_s << true << u"3.5"_s << u"3.5"_s << none << QString();
        QTest::newRow("cleso 2.2.") << u"edtCleSo"_s << true << u"2.2."_s << u"2.2."_s << plain
                                    << NotANumber(u"2.2."_s);
        QTest::newRow("prenh 1.2.3") << u"edPreNh"_s << true << u"1.2.3"_s << u"1.2.3"_s << plain
                                     << NotANumber(u"1.2.3"_s);
        QTest::newRow("aftnh 1.2.3") << u"edtAftNh"_s << true << u"1.2.3"_s << u"1.2.3"_s << plain
                                     << NotANumber(u"1.2.3"_s);
        // A negative value is readable and this field has no lower limit, which it needs because a
        // reduction can come out negative.
        QTest::newRow("clenh -3 set") << u"edtCleNh"_s << false << u"-3"_s << u"-3"_s << none << QString();
        QTest::newRow("clenh 4..") << u"edtCleNh"_s << true << u"4.."_s << u"4.."_s << plain
                                   << NotANumber(u"4.."_s);
        // Percentages.
        QTest::newRow("invdone 100") << u"edtInvestReadyDone"_s << true << u"100"_s << u"100"_s << none
                                     << QString();
        // Just past the upper limit, which itself is allowed by the row before. The text is not
        // clipped to 100.
        QTest::newRow("invdone 100.5")
            << u"edtInvestReadyDone"_s << true << u"100.5"_s << u"100.5"_s << box << invested;
        // Zero is inside the range and stays "0"; percentages are not rewritten.
        QTest::newRow("invdone 0") << u"edtInvestReadyDone"_s << true << u"0"_s << u"0"_s << none
                                   << QString();
        QTest::newRow("invdone empty")
            << u"edtInvestReadyDone"_s << true << QString() << QString() << none << QString();
        // Set by the program, as a minus cannot be typed. It tests the lower limit.
        QTest::newRow("invdone -1 set")
            << u"edtInvestReadyDone"_s << false << u"-1"_s << u"-1"_s << box << invested;
        // Blanks count as no entry for a percentage and skip the range test.
        QTest::newRow("invdone blanks")
            << u"edtInvestReadyDone"_s << false << u"  "_s << u"  "_s << none << QString();
        QTest::newRow("projdone 100.01")
            << u"edtProjectReadyDone"_s << true << u"100.01"_s << u"100.01"_s << box << works;
        // A text that cannot be read gives the plain number message, not the range message box, so
        // reading comes before the range test.
        QTest::newRow("projdone 1..")
            << u"edtProjectReadyDone"_s << true << u"1.."_s << u"1.."_s << plain << NotANumber(u"1.."_s);
        QTest::newRow("projdone1 101")
            << u"edtProjectReadyDone1"_s << true << u"101"_s << u"101"_s << box << works;
        QTest::newRow("projdone1 1..2")
            << u"edtProjectReadyDone1"_s << true << u"1..2"_s << u"1..2"_s << plain << NotANumber(u"1..2"_s);
        QTest::newRow("projdone1 55.5")
            << u"edtProjectReadyDone1"_s << true << u"55.5"_s << u"55.5"_s << none << QString();
        QTest::newRow("invdone1 250")
            << u"edtInvestReadyDone1"_s << true << u"250"_s << u"250"_s << box << invested;
        QTest::newRow("invdone1 .") << u"edtInvestReadyDone1"_s << true << u"."_s << u"."_s << none
                                    << QString();
    }

    void leavingField()
    {
        QFETCH(QString, name);
        QFETCH(bool, typed);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(Shown, shown);
        QFETCH(QString, message);
        WindowFixture f;
        Platform::FlatEdit* edit = Field(f, name);
        QVERIFY(edit);
        WindowFixture::focus(edit);
        if (typed)
            WindowFixture::type(edit, input);
        else
            edit->setText(input);
        // Makes sure the input arrived complete. A row marked as typed must not contain characters
        // the field discards, or it stops here.
        QCOMPARE(edit->text(), input);
        // No message may appear before the field is left; otherwise the count after Tab would mix
        // two causes.
        QCOMPARE(f.dialogs.messages(), QStringList());
        // The answer is queued before Tab because the box is asked for while the key click is
        // still being handled.
        if (shown == Shown::MessageBox)
            f.dialogs.answerMessage(Platform::MsgResult::Ok);

        QTest::keyClick(edit, Qt::Key_Tab);

        const QList<DialogRequest> requests = f.dialogs.takeRequests();
        // A passing field must really lose the focus, and a failing one must have it again once
        // its single message was shown.
        if (shown == Shown::Nothing) {
            QCOMPARE(requests.size(), 0);
            QTRY_VERIFY(!edit->hasFocus());
        } else {
            QCOMPARE(requests.size(), 1);
            QCOMPARE(requests[0].text, message);
            if (shown == Shown::PlainMessage) {
                QCOMPARE(requests[0].kind, DialogRequest::Kind::ShowMessage);
            } else {
                QCOMPARE(requests[0].kind, DialogRequest::Kind::MessageBox);
                QCOMPARE(requests[0].caption, u"提示"_s);
                QCOMPARE(requests[0].icon, Platform::MsgIcon::Information);
                QCOMPARE(requests[0].buttons, Platform::MsgButtons::Ok);
            }
            // The focus may return only after further events, so the check retries instead of
            // looking once.
            QTRY_VERIFY(edit->hasFocus());
        }
        // Compared after the focus has settled, so that a rewrite done on leaving is included.
        QCOMPARE(edit->text(), expected);
        QVERIFY(f.dialogs.unexpected().isEmpty());
    }

    // Two neighbouring fields that both fail: the failing action returns the focus to its field,
    // which makes the neighbour lose the focus it had just received. That must not show a second
    // message or pull the focus away again.
    void leavingNeverRecurses_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("how");
        // The rows reach the neighbour in different ways, since Tab, Shift+Tab, Enter and the
        // mouse each deliver the focus change differently.
        QTest::newRow("Tab") << u"edtGovInvest"_s << u"edtSelfPrepare"_s << u"tab"_s;
        QTest::newRow("Shift+Tab") << u"edtSelfPrepare"_s << u"edtGovInvest"_s << u"backtab"_s;
        QTest::newRow("Enter") << u"edtGovInvest"_s << u"edtSelfPrepare"_s << u"enter"_s;
        QTest::newRow("click") << u"edtPreCod"_s << u"edtCleNh"_s << u"click"_s;
        // The percentage field gets the same unreadable text as the others, so it is expected to
        // show the number message and not the range box.
        QTest::newRow("click percent") << u"edtInvestReadyDone1"_s << u"edtAftSo"_s << u"click"_s;
    }

    void leavingNeverRecurses()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, how);
        WindowFixture f;
        // The messages are read from this recorder and not from f.dialogs, as it is the one that
        // moves the activation. Declared after the fixture, it is destroyed before it.
        ModalRecorder dialogs;
        // Field switches pages, so both names of a row must be on the same page; the second call
        // would otherwise hide the first field.
        Platform::FlatEdit* first = Field(f, from);
        Platform::FlatEdit* second = Field(f, to);
        QVERIFY(first && second);

        // The key variants act on the field being left, while the click acts on the field being
        // entered, near its left edge at half height.
        const auto leave = [&] {
            if (how == u"tab")
                QTest::keyClick(first, Qt::Key_Tab);
            else if (how == u"backtab")
                QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
            else if (how == u"enter")
                QTest::keyClick(first, Qt::Key_Return);
            else
                QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, second->height() / 2));
        };

        // With valid texts the move reaches the neighbour, so the test below is about that pair.
        WindowFixture::focus(first);
        leave();
        QTRY_VERIFY(second->hasFocus());
        QCOMPARE(dialogs.messages(), QStringList());

        // Goes back while both texts are still valid. Setting the bad texts first would make the
        // second field fail on this move already.
        WindowFixture::focus(first);
        first->setText(u"1.2.3"_s);
        second->setText(u"1.2.3"_s);
        // The second attempt shows that whatever suppresses the neighbour's message is released
        // again: leaving the field must report once more, not stay silent.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            leave();
            QTRY_VERIFY(first->hasFocus());
            // Exactly one message is allowed. Both fields hold the same text, so a message from
            // the neighbour would appear as a second, equal entry.
            QCOMPARE(dialogs.messages(), QStringList{NotANumber(u"1.2.3"_s)});
            QVERIFY(first->hasFocus());
            dialogs.clear();
        }
        QCOMPARE(first->text(), u"1.2.3"_s);
        QCOMPARE(second->text(), u"1.2.3"_s);
    }

    void investCheckedWhileTyping()
    {
        WindowFixture f;
        ModalRecorder dialogs;
        QCOMPARE(dialogs.messages(), QStringList()); // the start-up empties edtInvest silently
        Platform::FlatEdit* edit = f->edtInvest;
        WindowFixture::focus(edit);

        // A single trailing point is still a readable number, so typing 12.5 is not interrupted
        // halfway.
        WindowFixture::type(edit, u"12."_s);
        QCOMPARE(dialogs.messages(), QStringList());

        WindowFixture::type(edit, u"."_s);
        // Taking the request also empties the record, so the comparison after Tab sees only the
        // message caused by leaving.
        QCOMPARE(dialogs.takeRequests().size(), 1); // before the field is left
        QVERIFY(edit->hasFocus());

        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(dialogs.messages(), QStringList{NotANumber(u"12.."_s)});
        QTRY_VERIFY(edit->hasFocus());
        dialogs.clear();

        // Removing the second point makes the text readable again: the check that runs on this
        // change stays silent and the field can be left.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), u"12."_s);
        QTest::keyClick(edit, Qt::Key_Tab);
        QTRY_VERIFY(!edit->hasFocus());
        QCOMPARE(edit->text(), u"12."_s);
        QCOMPARE(dialogs.messages(), QStringList());
    }

    // Texts the program puts into edtInvest (the clear command, a load) are checked at once.
    void investCheckedOnProgramText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("emptied") << QString() << QStringList();
        QTest::newRow("blanks") << u"   "_s << QStringList();
        QTest::newRow("number") << u"12."_s << QStringList();
        // Sign and exponent are readable when the program sets them, although the keyboard filter
        // would drop both characters.
        QTest::newRow("signed with exponent") << u"-1.5e3"_s << QStringList();
        QTest::newRow("two points") << u"1.2.3"_s << QStringList{NotANumber(u"1.2.3"_s)};
        QTest::newRow("words") << u"一百"_s << QStringList{NotANumber(u"一百"_s)};
    }

    void investCheckedOnProgramText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, messages);
        WindowFixture f;
        // Starts from a readable number so that the row "emptied" is a real change of the text and
        // not empty replaced by empty.
        f->edtInvest->setText(u"5"_s);
        f->edtInvest->setText(text);
        QCOMPARE(f.dialogs.messages(), messages);
        // This check uses the plain message, unlike a failed reduction, which is recorded as an
        // error report.
        for (const DialogRequest& request : f.dialogs.requests())
            QCOMPARE(request.kind, DialogRequest::Kind::ShowMessage);
    }

    // The check of a text set by the program moves the focus to edtInvest; the field the focus
    // came from must not add a message of its own, even when its text would fail too.
    void investProgramCheckStandsAlone()
    {
        WindowFixture f;
        ModalRecorder dialogs;
        Platform::FlatEdit* other = Field(f, u"edtGovInvest"_s);
        WindowFixture::focus(other);
        // Set while the field has the focus, so it would fail as soon as the focus leaves it in
        // the ordinary way.
        other->setText(u"1.2.3"_s);

        f->edtInvest->setText(u"abc"_s);
        QCOMPARE(dialogs.messages(), QStringList{NotANumber(u"abc"_s)});
        QTRY_VERIFY(f->edtInvest->hasFocus());
        QCOMPARE(other->text(), u"1.2.3"_s);
        // Counted again after waiting for the focus, because a late message from the other field
        // could arrive while those events are processed.
        QCOMPARE(dialogs.messages().size(), 1);
    }

    // The number rule sends the user back to the field, in view, whatever the view showed, also when
    // the message's window gives the activation back only after the rule has set the focus.
    void numberRuleShowsItsField()
    {
        WindowFixture f;
        f.dialogs.messageBoxesTakeActivation();
        // A field away from edtInvest takes the focus first, so the rule has to move both the
        // focus and the view.
        Platform::FlatEdit* bottom = Field(f, u"edtIicenceId"_s);
        WindowFixture::focus(bottom);
        // A precondition: if the field were still visible here, the last check would prove
        // nothing.
        QVERIFY(f.scrollAwayFrom(f->edtInvest));

        f->edtInvest->setText(u"abc"_s);
        QCOMPARE(f.dialogs.messages(), QStringList{NotANumber(u"abc"_s)});
        QTRY_VERIFY(f->edtInvest->hasFocus());
        QVERIFY(f.inView(f->edtInvest));
    }

    void reductions_data()
    {
        QTest::addColumn<QString>("reduction");
        QTest::addColumn<QStringList>("steps"); // "field=text" typed in order
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("errors");

        const QString cod = u"edtCleCod"_s;
        // In binary arithmetic 10.3 - 2.1 gives about 8.200000000000001, so the expected 8.2 also
        // requires that this noise is not shown. The row "so 0.3-0.1" is of the same kind.
        QTest::newRow("cod 10.3-2.1")
            << cod << QStringList{u"edtPreCod=10.3"_s, u"edtAftCod=2.1"_s} << u"8.2"_s << QStringList();
        // A reduction may be negative; it is not cut off at zero.
        QTest::newRow("cod 3-5") << cod << QStringList{u"edtPreCod=3"_s, u"edtAftCod=5"_s} << u"-2"_s
                                 << QStringList();
        // Zero is written as "0", not as an empty text as in the fields rewritten on leaving.
        QTest::newRow("cod 100-100") << cod << QStringList{u"edtPreCod=100"_s, u"edtAftCod=100"_s} << u"0"_s
                                     << QStringList();
        // The order of typing does not matter: the subtraction is still 4 - 2.5.
        QTest::newRow("cod after typed first")
            << cod << QStringList{u"edtAftCod=2.5"_s, u"edtPreCod=4"_s} << u"1.5"_s << QStringList();
        // While one of the two inputs is empty nothing is computed, and a reduction entered by
        // hand stays.
        QTest::newRow("cod after empty")
            << cod << QStringList{u"edtCleCod=7"_s, u"edtPreCod=10"_s} << u"7"_s << QStringList();
        // The first two steps give 10 - 4 = 6 and the third appends 99 to it. The last step
        // appends 0 to the 10, so 100 - 4 = 96 replaces what was typed by hand.
        QTest::newRow("cod typed by hand, replaced")
            << cod << QStringList{u"edtPreCod=10"_s, u"edtAftCod=4"_s, u"edtCleCod=99"_s, u"edtPreCod=0"_s}
            << u"96"_s << QStringList();
        QTest::newRow("so 0.3-0.1") << u"edtCleSo"_s << QStringList{u"edtPreSo=0.3"_s, u"edtAftSo=0.1"_s}
                                    << u"0.2"_s << QStringList();
        QTest::newRow("so before empty")
            << u"edtCleSo"_s << QStringList{u"edtCleSo=1"_s, u"edtAftSo=8"_s} << u"1"_s << QStringList();
        // The leading zero is kept here, in contrast to the ".5" of edtGovInvest.
        QTest::newRow("nh 12-12.5") << u"edtCleNh"_s << QStringList{u"edPreNh=12"_s, u"edtAftNh=12.5"_s}
                                    << u"-0.5"_s << QStringList();
        // A very small result is written with an exponent, and that text must remain readable to
        // the checks on leaving.
        QTest::newRow("nh tiny") << u"edtCleNh"_s << QStringList{u"edPreNh=0.00003"_s, u"edtAftNh=0.00001"_s}
                                 << u"2E-5"_s << QStringList();
        // The failure is reported on every key release while the text stays unreadable; the
        // reduction keeps what it had.
        QTest::newRow("cod unreadable")
            << cod << QStringList{u"edtAftCod=3"_s, u"edtPreCod=1..2"_s} << u"-2"_s
            << QStringList{NotANumber(u"1.."_s), NotANumber(u"1..2"_s)};
    }

    void reductions()
    {
        QFETCH(QString, reduction);
        QFETCH(QStringList, steps);
        QFETCH(QString, expected);
        QFETCH(QStringList, errors);
        WindowFixture f;
        // Steps run in order and a field may appear twice. The last field is not left, so an
        // unreadable text belongs in the last step; otherwise the message for leaving would join
        // the list.
        for (const QString& step : steps) {
            const QString name = step.section(u'=', 0, 0);
            Platform::FlatEdit* edit = Field(f, name);
            QVERIFY(edit);
            WindowFixture::focus(edit);
            // Puts the cursor behind the existing text, so a second visit appends to it. This key
            // release can already trigger the reduction.
            QTest::keyClick(edit, Qt::Key_End);
            WindowFixture::type(edit, step.section(u'=', 1));
        }
        QCOMPARE(f->findChild<Platform::FlatEdit*>(reduction)->text(), expected);
        // In the row "cod unreadable", 1 and "1." both read as 1 and give 1 - 3 = -2. The next two
        // keys make "1.." and "1..2", each reported once, while -2 stays.
        QCOMPARE(f.dialogs.messages(), errors);
        for (const DialogRequest& request : f.dialogs.requests())
            QCOMPARE(request.kind, DialogRequest::Kind::ErrorReport);
    }

    // Texts the program sets (a load) are used for the reduction only at the next key release.
    void reductionWaitsForAKey()
    {
        WindowFixture f;
        // Called for its side effect of showing the page, since edtAftCod must be visible to take
        // the focus later.
        Field(f, u"edtPreCod"_s);
        f->edtPreCod->setText(u"9"_s);
        f->edtAftCod->setText(u"4"_s);
        // Both inputs are filled by now, yet nothing has been computed.
        QCOMPARE(f->edtCleCod->text(), QString());
        WindowFixture::focus(f->edtAftCod);
        // End changes no text, so it is the key release itself that leads to 9 - 4 = 5.
        QTest::keyClick(f->edtAftCod, Qt::Key_End);
        QCOMPARE(f->edtCleCod->text(), u"5"_s);
    }
};

int main(int argc, char** argv)
{
    // The program's application object, so that an error escaping an event reaches the report.
    Platform::Application app(argc, argv);
    // Makes Qt assume 96 DPI whatever the screen reports, so font sizes, and with them the layout
    // that clicks and scrolling depend on, vary less between machines.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestEntry test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_entry.moc"
