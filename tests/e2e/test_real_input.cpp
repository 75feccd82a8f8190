// The wheel and the middle button through a real X display (Xvfb), driven by xdotool as a user's
// mouse: the pointer is moved over a control and the X server delivers the buttons to the window.
// Input-method commits cannot be driven this way here: the display runs no input-method server
// (no IBus or Fcitx is installed), so they are tested in-process with QInputMethodEvent (forms
// fidelity tests).
#include "platform/DatePicker.h"
#include "testing/WindowFixture.h"

#include <QClipboard>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Moves the real pointer over the middle of `widget` and presses `button` there (4: wheel up,
// 5: wheel down, 2: middle button).
bool ClickOver(QWidget* widget, int button)
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    const int status = QProcess::execute(u"xdotool"_s, {u"mousemove"_s, u"--sync"_s, QString::number(at.x()),
                                                       QString::number(at.y()), u"click"_s, QString::number(button)});
    return status == 0;
}

} // namespace

class RealInputTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wheelOverADatePicker_data();
    void wheelOverADatePicker();
    void middleButtonPasteIsFiltered();
};

void RealInputTest::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb")
        QSKIP("needs a real X display (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("xdotool is not installed");
}

void RealInputTest::wheelOverADatePicker_data()
{
    QTest::addColumn<QString>("focused");
    QTest::newRow("the focus in another input") << u"edtItemName"_s;
    QTest::newRow("the focus in the picker itself") << u"dtpItemBegainTime"_s;
}

void RealInputTest::wheelOverADatePicker()
{
    QFETCH(QString, focused);
    WindowFixture f;
    TfrmMain& w = f.w();
    Platform::DatePicker* picker = w.dtpItemBegainTime;
    picker->SetDate(QDate(2026, 12, 22));
    QWidget* focus = w.findChild<QWidget*>(focused);
    WindowFixture::focus(focus);
    QScrollBar* bar = w.dxDNScrollBox1->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 100);
    // The focused picker near the view's lower edge is scrolled into view with its margin.
    const int start = bar->value();
    QVERIFY(start < 20);

    QVERIFY(ClickOver(picker, 5)); // one notch towards the user
    QTRY_COMPARE(bar->value(), start + 10);
    QVERIFY(ClickOver(picker, 5));
    QTRY_COMPARE(bar->value(), start + 20);
    QVERIFY(ClickOver(picker, 4));
    QTRY_COMPARE(bar->value(), start + 10);
    QTest::qWait(100); // nothing else arrives late

    QCOMPARE(picker->Date(), QDate(2026, 12, 22));
    QCOMPARE(w.edtItemBegainTime->text(), QString()); // no date counts as chosen
    QWidget* now = QApplication::focusWidget();
    QVERIFY2(now == focus || focus->isAncestorOf(now), qPrintable(now ? now->objectName() : u"none"_s));
}

void RealInputTest::middleButtonPasteIsFiltered()
{
    WindowFixture f;
    TfrmMain& w = f.w();
    QClipboard* clipboard = QApplication::clipboard();
    QVERIFY(clipboard->supportsSelection());
    WindowFixture::focus(w.edtInvest);
    clipboard->setText(u"1a2é"_s, QClipboard::Selection);
    QTRY_COMPARE(clipboard->text(QClipboard::Selection), u"1a2é"_s);
    QVERIFY(ClickOver(w.edtInvest, 2));
    QTRY_COMPARE(w.edtInvest->text(), u"12"_s);
    QCOMPARE(f.dialogs.messages(), QStringList());
}

QTEST_MAIN(RealInputTest)
#include "test_real_input.moc"
