/*
 * Runs the program's application class through the failures its event handlers may meet, and
 * checks a few platform services beside it. A Thrower raises an exception from inside an event,
 * the application turns it into an error report, and a DialogRecorder, which takes the place of
 * the real dialogs while it lives, keeps that report for ErrorReports to read. The recorder
 * therefore has to exist before the failing event is delivered. The other tests cover guarded
 * calls, the replaceable clock, the font substitutes and the roles announced to assistive tools.
 */
#include "platform/Application.h"
#include "platform/ApplicationTesting.h"
#include "platform/FlatEdit.h"
#include "testing/DialogRecorder.h"
#include "text_rules/Failure.h"

#include <QAccessible>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>
#include <QTimer>
#include <stdexcept>

using namespace Qt::StringLiterals;
using Platform::DialogRecorder;
using Platform::DialogRequest;

namespace {

// Types from QEvent::User upwards are free for a program's own events; three distinct values let
// Thrower choose between its two failures and a plain count.
const QEvent::Type kThrowFailure = QEvent::Type(QEvent::User + 1);
const QEvent::Type kThrowStd = QEvent::Type(QEvent::User + 2);
const QEvent::Type kCount = QEvent::Type(QEvent::User + 3);

// An object whose handlers fail as the window's handlers may.
class Thrower : public QObject
{
public:
    // Counts kCount events only, so a rise proves that delivery still works after a failure.
    int handled = 0;
    bool event(QEvent* event) override
    {
        if (event->type() == kThrowFailure)
            throw Failure(u"'1..2' is not a valid floating point value"_s);
        if (event->type() == kThrowStd)
            throw std::runtime_error("写入失败");
        if (event->type() == kCount) {
            ++handled;
            return true;
        }
        return QObject::event(event);
    }
};

// Leaves out every other kind of request and keeps the order, so comparing with a one-element list
// checks the text and that there was a single report.
QStringList ErrorReports(const DialogRecorder& recorder)
{
    QStringList texts;
    for (const DialogRequest& request : recorder.requests()) {
        if (request.kind == DialogRequest::Kind::ErrorReport)
            texts << request.text;
    }
    return texts;
}

} // namespace

class ApplicationTest : public QObject
{
    Q_OBJECT

private slots:
    void escapedErrorReachesTheReport_data();
    void escapedErrorReachesTheReport();
    void notifyReportsFalseForAFailedHandler();
    void runGuarded_data();
    void runGuarded();
    void clock();
    void fontSubstitutes_data();
    void windowsAnnouncedAsWindows();
    void fontSubstitutes();
};

// The number in "how" selects the branch of the test's switch. The texts are expected without an
// added full stop, because the recorder keeps what it is handed.
void ApplicationTest::escapedErrorReachesTheReport_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Failure in a posted event") << 0 << u"'1..2' is not a valid floating point value"_s;
    // what() gives bytes, so this row fails if they are read in any encoding but UTF-8.
    QTest::newRow("standard exception, UTF-8 text") << 1 << u"写入失败"_s;
    QTest::newRow("Failure in a timer's slot") << 2 << u"Floating point division by zero"_s;
    QTest::newRow("Failure in a key filter of a flat edit") << 3 << u"Invalid floating point operation"_s;
}

void ApplicationTest::escapedErrorReachesTheReport()
{
    QFETCH(int, how);
    QFETCH(QString, expected);
    DialogRecorder recorder;
    Thrower thrower;
    Platform::FlatEdit edit;

    switch (how) {
    case 0:
        // The queue owns a posted event, hence the new; it is delivered once QTRY_COMPARE below
        // runs the event loop.
        QCoreApplication::postEvent(&thrower, new QEvent(kThrowFailure));
        break;
    case 1:
        QCoreApplication::postEvent(&thrower, new QEvent(kThrowStd));
        break;
    case 2:
        QTimer::singleShot(0, &thrower, [] { throw Failure(u"Floating point division by zero"_s); });
        break;
    case 3:
        // keyClick delivers the key directly, so this exception passes through the widget's key
        // handling and not through a posted event.
        edit.keyPressFilter = [](QChar&) { throw Failure(u"Invalid floating point operation"_s); };
        edit.show();
        // The failed handler leaves the key press unaccepted.
        QTest::ignoreMessage(QtWarningMsg, "Keyboard event not accepted by receiving widget");
        QTest::keyClick(&edit, Qt::Key_1);
        break;
    }
    QTRY_COMPARE(ErrorReports(recorder), QStringList{expected});

    // The program goes on: the next event is handled as usual.
    QCoreApplication::postEvent(&thrower, new QEvent(kCount));
    QTRY_COMPARE(thrower.handled, 1);
    // Still one: the counted event added no report of its own.
    QCOMPARE(ErrorReports(recorder).size(), 1);
    if (how == 3)
        QCOMPARE(edit.text(), QString()); // the failed key press typed nothing
}

// Calls notify directly, without the event loop. It does not take ownership, so both events can
// live on the stack.
void ApplicationTest::notifyReportsFalseForAFailedHandler()
{
    DialogRecorder recorder;
    Thrower thrower;
    QEvent failing(kThrowFailure);
    QCOMPARE(qApp->notify(&thrower, &failing), false);
    QEvent counting(kCount);
    QCOMPARE(qApp->notify(&thrower, &counting), true);
    QCOMPARE(ErrorReports(recorder).size(), 1);
}

// The expected value is a list so that the last row can demand no report at all; its 2 matches
// neither throw.
void ApplicationTest::runGuarded_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Failure") << 0 << QStringList{u"保存失败"_s};
    QTest::newRow("standard exception") << 1 << QStringList{u"bad things"_s};
    QTest::newRow("no exception") << 2 << QStringList{};
}

void ApplicationTest::runGuarded()
{
    QFETCH(int, how);
    QFETCH(QStringList, expected);
    DialogRecorder recorder;
    Platform::RunGuarded([how] {
        if (how == 0)
            throw Failure(u"保存失败"_s);
        if (how == 1)
            throw std::logic_error("bad things");
    });
    // Compared at once, with no waiting: the call has run and its failure is reported by the time
    // RunGuarded returns.
    QCOMPARE(ErrorReports(recorder), expected);
}

void ApplicationTest::clock()
{
    const QDateTime fixed(QDate(2009, 3, 1), QTime(8, 30, 5));
    Platform::SetClockForTesting([fixed] { return fixed; });
    QCOMPARE(Platform::Now(), fixed);
    // An empty function brings the system time back; otherwise the fixed time would stay in force
    // after this test. The minute of tolerance allows for the time between the two readings.
    Platform::SetClockForTesting({});
    QVERIFY(qAbs(Platform::Now().secsTo(QDateTime::currentDateTime())) < 60);
}

void ApplicationTest::fontSubstitutes_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<QString>("preferred");
    const QString serif = u"Noto Serif CJK SC"_s;
    const QString sans = u"Noto Sans CJK SC"_s;
    QTest::newRow("Song") << u"宋体"_s << serif;
    QTest::newRow("SimSun") << u"SimSun"_s << serif;
    QTest::newRow("Kai") << u"楷体_GB2312"_s << serif;
    QTest::newRow("KaiTi") << u"KaiTi"_s << serif;
    QTest::newRow("dialog font") << u"MS Sans Serif"_s << sans;
}

void ApplicationTest::fontSubstitutes()
{
    QFETCH(QString, design);
    QFETCH(QString, preferred);
    // Without such a font no substitute could pass the last check, so the row is skipped rather
    // than failed.
    if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        QSKIP("no font for Simplified Chinese installed");
    Platform::InstallFontSubstitutes();
    const QStringList substitutes = QFont::substitutes(design);
    QVERIFY(!substitutes.isEmpty());
    if (QFontDatabase::families().contains(preferred))
        QCOMPARE(substitutes.constFirst().toLower(), preferred.toLower()); // Qt keeps them in lower case
    // What the design font resolves to can write the window's texts.
    const QString used = QFontInfo(QFont(design, 12)).family();
    QVERIFY2(QFontDatabase::writingSystems(used).contains(QFontDatabase::SimplifiedChinese),
             qPrintable(used));
}

// A window of the program's own, as its forms are: a QWidget subclass shown as a top-level.
class OwnForm : public QWidget
{
    Q_OBJECT
};

// Assistive tools find the program's windows among the application's frames, by their titles.
void ApplicationTest::windowsAnnouncedAsWindows()
{
    OwnForm window;
    window.setWindowTitle(u"Quorvel"_s);
    // Also a plain QWidget, but with a parent: it must keep the ordinary role, so the window role
    // depends on being top-level.
    auto* child = new QWidget(&window);
    QDialog dialog;
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(top);
    QCOMPARE(top->role(), QAccessible::Window);
    QCOMPARE(top->text(QAccessible::Name), u"Quorvel"_s);
    QCOMPARE(QAccessible::queryAccessibleInterface(child)->role(), QAccessible::Client);
    QCOMPARE(QAccessible::queryAccessibleInterface(&dialog)->role(), QAccessible::Dialog);
}

// Written out instead of QTEST_MAIN, which would create a plain QApplication; the tests need the
// notify of Platform::Application.
int main(int argc, char** argv)
{
    Platform::Application app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_application.moc"
