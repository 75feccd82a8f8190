// The declaration window's own life: its state after start-up, the length limits taken from the
// template, the clear and close commands, moving with Enter and Up, the layout pass and the wheel.
#include "platform/FlatStyle.h"
#include "platform/ApplicationTesting.h"
#include "testing/WindowFixture.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <functional>

using namespace Qt::StringLiterals;

// One row of the start-state table: true when the window is in that state.
using StateCheck = std::function<bool(TfrmMain&)>;
// QTest's addColumn and QFETCH pass table values through the meta-type system, which these two
// lines open to the function type and the message answer. The macro has to stand at global scope,
// outside any namespace.
Q_DECLARE_METATYPE(StateCheck)
Q_DECLARE_METATYPE(Platform::MsgResult)

namespace {

// A fixed clock for the length of a test; the real one comes back afterwards.
class FixedClock
{
public:
    // Build this before the WindowFixture: the window reads the date while it starts up, so a
    // clock set later would come too late for the year list and the pickers. Locals die in reverse
    // order, so the fixed clock then also outlasts the window.
    explicit FixedClock(const QDate& date)
    {
        const QDateTime moment(date, QTime(10, 30));
        // The lambda holds its own copy of the moment, so the installed clock doesn't depend on a
        // local of this constructor.
        Platform::SetClockForTesting([moment] { return moment; });
    }
    ~FixedClock() { Platform::SetClockForTesting({}); }
    // A copy would reset the clock in its own destructor while the first object still counts on
    // it, so copying is ruled out.
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

// QUORVEL_TEST_DATA has to be defined by the build as a string literal; the preprocessor joins it
// with the file name into one path.
QString LimitsTemplate()
{
    return QStringLiteral(QUORVEL_TEST_DATA "/limits.xml");
}

// The inputs whose limit the start-up takes from the template, with the limit that the fixture
// template limits.xml gives them (each record there has a limit of its own, so that a control
// reading the wrong record shows).
struct TemplateLimit
{
    // The object name of the widget, as Control() looks it up. A plain C string lets the table
    // below be constexpr; the tests turn it into a QString where they need one.
    const char* control;
    int limit;
};
// Two pairs share a number: edtProjectState and edtProjectState1 both expect 26, HJXYEdt and
// meOtherBenefit both 27. Since the records differ in their limits, each pair is expected to read
// one and the same record. Both templateLimits and withoutTemplate walk this table, so a new row
// is tested for its limit and for having none without a template.
constexpr TemplateLimit TemplateLimits[] = {
    {"edtItemName", 10},      {"edtItemTakeDept", 12}, {"edtArtMan", 13},         {"edtPlanningName", 14},
    {"edtItemPrincipal", 15}, {"edtPrincipalTel", 16}, {"edtPrincipalPhone", 17}, {"edtPrincipalEmail", 18},
    {"edtPrincipalFax", 19},  {"meKeyTechnic", 20},    {"meItemContentSize", 21}, {"edtConstructDept", 22},
    {"edtCheckDept", 23},     {"edtIicenceId", 24},    {"meItemBackground", 25},  {"edtProjectState", 26},
    {"edtProjectState1", 26}, {"HJXYEdt", 27},         {"meOtherBenefit", 27},
};

// Reads the limit by property name, so that one helper serves line edits and memos alike. A widget
// without such a property yields an invalid variant and so 0, which looks the same here as "no
// limit".
int MaxBytes(QWidget* control)
{
    return control->property("maxByteLength").toInt();
}

// Searches the whole widget tree below the window by object name and never returns null: an
// unknown name ends the test program through qFatal, not just the current row. A control that is
// created at run time, such as edtAttach1, must therefore exist before its name is passed in.
QWidget* Control(TfrmMain& w, const QString& name)
{
    auto* control = w.findChild<QWidget*>(name);
    if (control == nullptr) {
        qFatal("no control %s", qPrintable(name));
    }
    return control;
}

// Accepts only a QLineEdit or a QPlainTextEdit. Whatever isn't a line edit is taken for a memo
// without a further check, so passing a list or a button here would be undefined behaviour.
QString TextOf(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text();
    }
    return static_cast<QPlainTextEdit*>(control)->toPlainText();
}

// The counterpart of TextOf, with the same restriction to line edits and memos. It sets the text
// by program, not by keys, so it also fills a disabled memo such as edtProjectState1 and a control
// on the page that isn't shown.
void SetTextOf(QWidget* control, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    } else {
        static_cast<QPlainTextEdit*>(control)->setPlainText(text);
    }
}

// The inputs of the common section and the application-type row that take the focus in turn,
// in tab order: the hidden lists and the hidden free-text industry are passed over.
const QStringList& FocusOrderCommon()
{
    // Written out by hand as the expected order, not read from the window, so a change of the
    // window's tab order has to be repeated here. The list is built on the first call and lives
    // until the program ends, which makes the returned reference safe to keep.
    static const QStringList order = {
        u"cbApplyTime"_s,       u"edtItemName"_s,
        u"edtItemTakeDept"_s,   u"edtArtMan"_s,
        u"edtItemPrincipal"_s,  u"edtPrincipalTel"_s,
        u"edtPrincipalPhone"_s, u"edtPrincipalEmail"_s,
        u"edtPrincipalFax"_s,   u"cbIndustry"_s,
        u"cbDrainage"_s,        u"cbItemAreaCity"_s,
        u"edtInvest"_s,         u"edtFactInvest"_s,
        u"edtDeclareBonus"_s,   u"edtPlanningName"_s,
        u"edtConstructDept"_s,  u"meKeyTechnic"_s,
        u"meItemContentSize"_s, u"dtpItemBegainTime"_s,
        u"dtpFinishTime"_s,     u"btnLl"_s,
        u"edtAttach"_s,         u"dxButton1"_s,
        u"cbItemCounty"_s,      u"edtItemBegainTime"_s,
        u"edtFinishTime"_s,     u"cbZxType"_s,
        u"cbItemSort"_s,
    };
    return order;
}

// The inputs that take the focus in turn while page 0 is shown (the disabled stage memo is passed
// over), or page 1: the controls of the other page cannot take it.
QStringList FocusOrder(int page)
{
    // The first name follows cbItemSort, the end of the common part, and the last one,
    // edtIicenceId, is followed by cbApplyTime again, since the order is a ring.
    static const QStringList pageZero = {
        u"edtPreCod"_s,
        u"edtAftCod"_s,
        u"edtCleCod"_s,
        u"edtCleSo"_s,
        u"edtPreSo"_s,
        u"edtAftSo"_s,
        u"edPreNh"_s,
        u"edtAftNh"_s,
        u"edtCleNh"_s,
        u"cbProjectState1"_s,
        u"meOtherBenefit"_s,
        u"edtInvestReadyDone1"_s,
        u"edtProjectReadyDone1"_s,
        u"edtGovInvest"_s,
        u"edtSelfPrepare"_s,
        u"edtCheckDept"_s,
        u"edtIicenceId"_s,
    };
    static const QStringList pageOne = {
        u"dtpFirstPassTime"_s,   u"dtpResearchPassTime"_s, u"meItemBackground"_s, u"edtProjectReadyDone"_s,
        u"edtInvestReadyDone"_s, u"edtGovInvest1"_s,       u"edtBankProvide"_s,   u"edtSelfPrepare1"_s,
        u"edtFirstPassTime"_s,   u"edtResearchPassTime"_s, u"edtPhaseFruit"_s,    u"HJXYEdt"_s,
        u"cbProjectState"_s,
    };
    // Returns a new list: the 29 common names followed by 17 for page 0 or 13 for page 1, so 46 or
    // 42 in all. A page number other than PagePointSource gets the second list.
    return FocusOrderCommon() + (page == TfrmMain::PagePointSource ? pageZero : pageOne);
}

// The inputs that move the focus on Enter and Up (the shared key handler is bound to them).
bool MovesOnEnter(const QString& name)
{
    // Names outside this list count as bound, without a check that they exist. So an input added
    // to FocusOrder without the handler must be added here too. edtProjectState, edtIndustry and
    // edtAttach1 don't move on Enter either, but FocusOrder never yields them, so they are missing
    // here and the function would answer true for them; sharedKeyHandlerWiring covers those.
    static const QStringList unbound = {u"meKeyTechnic"_s,
                                        u"meItemContentSize"_s,
                                        u"dtpItemBegainTime"_s,
                                        u"dtpFinishTime"_s,
                                        u"btnLl"_s,
                                        u"dxButton1"_s,
                                        u"edtItemBegainTime"_s,
                                        u"edtFinishTime"_s,
                                        u"dtpFirstPassTime"_s,
                                        u"dtpResearchPassTime"_s,
                                        u"meItemBackground"_s,
                                        u"edtFirstPassTime"_s,
                                        u"edtResearchPassTime"_s,
                                        u"edtPhaseFruit"_s,
                                        u"HJXYEdt"_s};
    return !unbound.contains(name);
}

// Gives the focused widget in the terms the tests use, that is, the control with the object name.
// The result is null when nothing has the focus.
QWidget* Focused()
{
    QWidget* focused = QApplication::focusWidget();
    // The text field inside an editable list stands for the list.
    if (focused != nullptr && qobject_cast<QComboBox*>(focused->parentWidget())) {
        // Without this step a comparison with an editable list would fail although the list has
        // the focus, because Qt reports its inner line edit.
        return focused->parentWidget();
    }
    return focused;
}

// Sends one wheel event to the centre of the target. Positive notches roll up, negative ones down.
void Wheel(QWidget* target, int notches)
{
    const QPointF local(target->width() / 2.0, target->height() / 2.0);
    // A notch is 120 units of angle, so -2 notches give an angle delta of -240. The pixel delta
    // stays empty, which leaves the angle as the only measure of the movement.
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // As from the mouse: only a wheel event of the system travels on to the parents of a control
    // that leaves it unhandled.
    QSpontaneKeyEvent::setSpontaneous(&event);
    // notify delivers the event before it returns, so a caller may read the scroll bar straight
    // afterwards.
    qApp->notify(target, &event);
}

} // namespace

// QTest runs the private slots in the order of their declaration, and a slot ending in _data fills
// the table for the one of the same name, which then runs once per row. Each test function builds
// a WindowFixture of its own, so no window state passes from one row to the next. A renamed test
// needs its _data slot renamed as well, or it loses its rows.
class WindowTest : public QObject
{
    Q_OBJECT

private slots:
    void startState_data();
    void startState();
    void templateLimits_data();
    void templateLimits();
    void withoutTemplate();
    void typingStopsAtTemplateLimit_data();
    void typingStopsAtTemplateLimit();
    void applyYearFollowsClock_data();
    void applyYearFollowsClock();
    void clearCommand_data();
    void clearCommand();
    void escapeLeavesWindowOpen();
    void keyMovesFocusAlongTabOrder_data();
    void keyMovesFocusAlongTabOrder();
    void enterInMemoWithoutHandlerBreaksLine();
    void tabLeavesMemos_data();
    void tabLeavesMemos();
    void sharedKeyHandlerWiring_data();
    void sharedKeyHandlerWiring();
    void addedRowsEndCommonSectionOrder_data();
    void addedRowsEndCommonSectionOrder();
    void focusedControlScrolledIntoView_data();
    void focusedControlScrolledIntoView();
    void focusedBackground_data();
    void focusedBackground();
    void dateTextLiesOverItsPicker_data();
    void dateTextLiesOverItsPicker();
    void toolbarNamesAreCaptions_data();
    void toolbarNamesAreCaptions();
    void captionFonts_data();
    void captionFonts();
    void designColours_data();
    void designColours();
    void layoutPass_data();
    void layoutPass();
    void windowResizeKeepsGrid_data();
    void windowResizeKeepsGrid();
    void windowHasNoSizeLimits_data();
    void windowHasNoSizeLimits();
    void wheelScrollsByTen_data();
    void wheelScrollsByTen();
    void closingNeverAsks_data();
    void closingNeverAsks();
};

// ---------------------------------------------------------------------------------------------

void WindowTest::startState_data()
{
    // Each row carries a function that startState runs against a fresh window. QVERIFY on its
    // result can only report false, so the checks that walk several controls print the offender
    // with qWarning before they give up.
    QTest::addColumn<StateCheck>("check");
    // Has to be the same date as the one startState gives to its FixedClock; the picker row
    // compares against it.
    const QDate today(2015, 6, 15);

    QTest::newRow("all edits and memos empty") << StateCheck([](TfrmMain& w) {
        for (QLineEdit* edit : w.findChildren<QLineEdit*>()) {
            // Lists and spin boxes keep a line edit inside themselves that shows their value.
            // Those aren't entry fields of the form, and a list with a selection would fail the
            // check for emptiness.
            if (qobject_cast<QComboBox*>(edit->parentWidget()) ||
                qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) {
                continue;
            }
            if (!edit->text().isEmpty()) {
                qWarning() << edit->objectName() << edit->text();
                return false;
            }
        }
        for (QPlainTextEdit* memo : w.findChildren<QPlainTextEdit*>()) {
            if (!memo->toPlainText().isEmpty()) {
                qWarning() << memo->objectName() << memo->toPlainText();
                return false;
            }
        }
        return true;
    });
    // isHidden asks for the widget's own flag, while isVisible also depends on its parents. A
    // control that is merely on an unshown page would be invisible without being hidden, so the
    // two calls aren't interchangeable in these rows.
    QTest::newRow("edtIndustry hidden") << StateCheck([](TfrmMain& w) { return w.edtIndustry->isHidden(); });
    QTest::newRow("stage memos disabled") << StateCheck(
        [](TfrmMain& w) { return !w.edtProjectState->isEnabled() && !w.edtProjectState1->isEnabled(); });
    QTest::newRow("cbApplyTime current year") << StateCheck([](TfrmMain& w) {
        // The list starts at 2008, so 2015 stands at index 2015 - 2008 = 7.
        return w.cbApplyTime->currentIndex() == 7 && w.cbApplyTime->currentText() == u"2015"_s;
    });
    QTest::newRow("cbIndustry prompt") << StateCheck([](TfrmMain& w) {
        return w.cbIndustry->currentIndex() == 0 && w.cbIndustry->selectedText() == u"--请选择--"_s;
    });
    // An index of -1 is how QComboBox reports that nothing is chosen. The casts give the braced
    // list one common element type.
    QTest::newRow("lists without selection") << StateCheck([](TfrmMain& w) {
        for (QComboBox* list :
             {static_cast<QComboBox*>(w.cbDrainage), static_cast<QComboBox*>(w.cbZxType),
              static_cast<QComboBox*>(w.cbItemSort), static_cast<QComboBox*>(w.cbItemSort1),
              static_cast<QComboBox*>(w.cbTableType), static_cast<QComboBox*>(w.cbProjectState),
              static_cast<QComboBox*>(w.cbProjectState1)}) {
            if (list->currentIndex() != -1) {
                qWarning() << list->objectName() << list->currentIndex();
                return false;
            }
        }
        return true;
    });
    QTest::newRow("first city and its first county") << StateCheck([](TfrmMain& w) {
        // The county's text begins with a blank, which belongs to the expected value.
        return w.cbItemAreaCity->currentIndex() == 0 && w.cbItemAreaCity->selectedText() == u"南京"_s &&
               w.cbItemCounty->currentIndex() == 0 && w.cbItemCounty->selectedText() == u" 玄武区"_s;
    });
    QTest::newRow("cbItemSort shown") << StateCheck([](TfrmMain& w) { return w.cbItemSort->isVisible(); });
    QTest::newRow("hidden lists") << StateCheck([](TfrmMain& w) {
        return w.cbItemSort1->isHidden() && w.cbTableType->isHidden() && w.cbItemAreaCity1->isHidden();
    });
    // The page index and the visibility are checked separately: the index alone wouldn't show that
    // the page's widget has really come up and the other one has gone.
    QTest::newRow("point-source page") << StateCheck([](TfrmMain& w) {
        return w.Notebook1->currentIndex() == TfrmMain::PagePointSource && w.Notebook1Page0->isVisible() &&
               !w.Notebook1Page1->isVisible();
    });
    // The function runs in startState, long after this data function has returned, so it has to
    // hold the date by value. The row expects the pickers to have a date from the start, while the
    // texts over them stay empty until a date is entered.
    QTest::newRow("pickers today, date texts empty") << StateCheck([today](TfrmMain& w) {
        for (Platform::DatePicker* picker :
             {w.dtpItemBegainTime, w.dtpFinishTime, w.dtpFirstPassTime, w.dtpResearchPassTime}) {
            if (picker->Date() != today) {
                return false;
            }
        }
        return w.edtItemBegainTime->text().isEmpty() && w.edtFinishTime->text().isEmpty() &&
               w.edtFirstPassTime->text().isEmpty() && w.edtResearchPassTime->text().isEmpty();
    });
    QTest::newRow("one empty attachment row") << StateCheck([](TfrmMain& w) {
        // The first row's edit is called edtAttach and added rows count from edtAttach1, so the
        // absence of edtAttach1 shows that no second row was made.
        return w.AttachmentRowCount() == 1 && w.AttachmentPaths().isEmpty() &&
               w.panTop->findChild<QWidget*>(u"edtAttach1"_s) == nullptr && w.edtAttach->text().isEmpty();
    });
    QTest::newRow("template loaded") << StateCheck([](TfrmMain& w) {
        // A limit of 200 for itemName shows that the records of the fixture's default template can
        // be read, not just that some document is there. The tests with limits.xml expect 10 for
        // edtItemName instead.
        return w.Store != nullptr && w.Store->HasDocument() && w.Store->GetMaxLength(u"itemName"_s) == 200;
    });
}

void WindowTest::startState()
{
    QFETCH(StateCheck, check);
    // The order matters: the window takes its date during the construction in the next line.
    FixedClock clock(QDate(2015, 6, 15));
    WindowFixture window;
    QVERIFY(check(window.w()));
    // Start-up has to be silent, so a single recorded dialog fails the row whatever its check
    // says.
    QVERIFY(window.dialogs.requests().isEmpty());
}

void WindowTest::templateLimits_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("limit");
    for (const TemplateLimit& row : TemplateLimits) {
        QTest::newRow(row.control) << QString::fromLatin1(row.control) << row.limit;
    }
}

void WindowTest::templateLimits()
{
    QFETCH(QString, control);
    QFETCH(int, limit);
    // The second argument replaces the default template file by limits.xml, whose numbers are
    // small and distinct.
    WindowFixture window(WindowFixture::Template::Project, LimitsTemplate());
    QCOMPARE(MaxBytes(Control(window.w(), control)), limit);
}

// Starting without a template counts as normal, not as an error: no dialog appears, the window
// shows, and the Store object exists but holds no document. Code that uses the Store therefore has
// to ask HasDocument, not just test the pointer.
void WindowTest::withoutTemplate()
{
    WindowFixture window(WindowFixture::Template::None);
    QVERIFY(window.dialogs.requests().isEmpty());
    QVERIFY(window->isVisible());
    QVERIFY(window->Store != nullptr);
    QVERIFY(!window->Store->HasDocument());
    for (const TemplateLimit& row : TemplateLimits) {
        // 0 is the value for "no limit from the template" and is expected for each control of the
        // table.
        QCOMPARE(MaxBytes(Control(window.w(), QString::fromLatin1(row.control))), 0);
    }
    // Inputs outside the template's reach keep the limits of the design.
    QCOMPARE(window->edtInvest->maxByteLength(), 8);
    QCOMPARE(window->edtCleNh->maxByteLength(), 10);
}

void WindowTest::typingStopsAtTemplateLimit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // Twelve letters against a limit of 10 bytes: the first ten stay and the last two are dropped.
    QTest::newRow("single-byte") << u"abcdefghijkl"_s << u"abcdefghij"_s;
    // The limit counts bytes, and a Chinese character weighs two. Eight characters are typed; five
    // make 10 bytes and fill the limit, so the sixth is refused. A limit counted in characters
    // would let all eight through.
    QTest::newRow("Chinese") << u"环境保护专项资金"_s << u"环境保护专"_s;
}

void WindowTest::typingStopsAtTemplateLimit()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    WindowFixture window(WindowFixture::Template::Project, LimitsTemplate());
    // The field needs the focus before the text is typed into it, as with a real user.
    WindowFixture::focus(window->edtItemName);
    WindowFixture::type(window->edtItemName, typed);
    QCOMPARE(window->edtItemName->text(), kept);
}

void WindowTest::applyYearFollowsClock_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("index");
    // The expected index is the year minus 2008: 2015 gives 7, 2020 gives 12, 2026 gives 18.
    QTest::newRow("2015") << QDate(2015, 3, 1) << 7;
    QTest::newRow("first year 2008") << QDate(2008, 1, 1) << 0;
    QTest::newRow("2020") << QDate(2020, 12, 31) << 12;
    // The list runs to the year after the current one, so the current year is always there.
    QTest::newRow("2021 is listed") << QDate(2021, 1, 1) << 13;
    QTest::newRow("2026") << QDate(2026, 6, 1) << 18;
    // With the clock in 2007 the list would end at 2007 + 1 = 2008, which is also its first entry.
    // The current year lies before it, so nothing is selected and the index is -1.
    QTest::newRow("2007 is not listed") << QDate(2007, 12, 31) << -1;
}

void WindowTest::applyYearFollowsClock()
{
    QFETCH(QDate, today);
    QFETCH(int, index);
    FixedClock clock(today);
    WindowFixture window;
    QCOMPARE(window->cbApplyTime->currentIndex(), index);
    // Without a selection the text has to be empty, not the first or the nearest year.
    QCOMPARE(window->cbApplyTime->selectedText(), index < 0 ? QString() : QString::number(today.year()));
    QCOMPARE(window->cbApplyTime->itemText(0), u"2008"_s);
    // Together with the first entry this pins both ends of the list: for 2015 it runs from 2008 to
    // 2016.
    QCOMPARE(window->cbApplyTime->itemText(window->cbApplyTime->count() - 1), QString::number(today.year() + 1));
}

void WindowTest::clearCommand_data()
{
    QTest::addColumn<Platform::MsgResult>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("Yes empties") << Platform::MsgResult::Yes << true;
    QTest::newRow("No keeps") << Platform::MsgResult::No << false;
}

void WindowTest::clearCommand()
{
    QFETCH(Platform::MsgResult, answer);
    QFETCH(bool, cleared);
    WindowFixture window;
    TfrmMain& w = window.w();

    // Creates the second attachment row, whose edit is named edtAttach1. Its text has to be
    // emptied by the command as well, although the row itself stays.
    QVERIFY(w.AddAttachmentRow(u"added.txt"_s));
    auto* addedRow = w.panTop->findChild<QLineEdit*>(u"edtAttach1"_s);
    QVERIFY(addedRow != nullptr);
    // The accessor hands out the window's own list, so this append changes the state that is
    // compared at the end.
    w.AttachmentPaths().append(u"/somewhere/first.txt"_s);
    // A sample across the kinds of entry: line edits and memos, the common section and both pages,
    // a date text, a row added at run time and a disabled memo. Page 1 is brought up below, so
    // edtPreCod also stands for an entry on the page that isn't shown.
    const QList<QWidget*> filled = {w.edtItemName, w.edtAttach,    addedRow,  w.edtItemBegainTime,
                                    w.edtPreCod,   w.meKeyTechnic, w.HJXYEdt, w.edtProjectState1};
    for (QWidget* control : filled) {
        SetTextOf(control, u"1"_s);
    }
    w.cbDrainage->setCurrentIndex(2);
    w.Notebook1->setCurrentIndex(TfrmMain::PagePublicWelfare);
    // Three days off the present value, so that a picker set back to today by the command would be
    // noticed.
    const QDate picked = w.dtpFinishTime->Date().addDays(-3);
    w.dtpFinishTime->SetDate(picked);
    // Drops what the preparation may have recorded, so that the count below refers to the click
    // alone.
    window.dialogs.clear();

    // The answer has to be ready before the click: click() runs the command at once, and the
    // question is asked and answered within that call.
    window.dialogs.answerMessage(answer);
    w.btnCut->click();

    // A failed QCOMPARE leaves the function, so constFirst below is reached only with exactly one
    // request in the list.
    QCOMPARE(window.dialogs.requests().size(), 1);
    const Platform::DialogRequest& question = window.dialogs.requests().constFirst();
    QCOMPARE(question.kind, Platform::DialogRequest::Kind::MessageBox);
    QCOMPARE(question.text, u"您确定要清空当前所有数据吗？"_s);
    QCOMPARE(question.caption, u"提问"_s);
    QCOMPARE(question.icon, Platform::MsgIcon::Question);
    QCOMPARE(question.buttons, Platform::MsgButtons::YesNo);
    QVERIFY(window.dialogs.unexpected().isEmpty());

    for (QWidget* control : filled) {
        QCOMPARE(TextOf(control), cleared ? QString() : u"1"_s);
    }
    // Lists, pickers, the page, the rows and the chosen paths are not entries to be emptied.
    QCOMPARE(w.cbDrainage->currentIndex(), 2);
    // Not set by this test: 0 is the selection from start-up, for the city as for the industry
    // prompt, and has to survive either answer.
    QCOMPARE(w.cbItemAreaCity->currentIndex(), 0);
    QCOMPARE(w.cbIndustry->currentIndex(), 0);
    QCOMPARE(w.dtpFinishTime->Date(), picked);
    QCOMPARE(w.Notebook1->currentIndex(), TfrmMain::PagePublicWelfare);
    QCOMPARE(w.AttachmentRowCount(), 2);
    QVERIFY(w.panTop->findChild<QLineEdit*>(u"edtAttach1"_s) != nullptr);
    QCOMPARE(w.AttachmentPaths(), QStringList{u"/somewhere/first.txt"_s});
    // Emptying the stage memo must not enable it as a side effect.
    QVERIFY(!w.edtProjectState1->isEnabled());
}

void WindowTest::escapeLeavesWindowOpen()
{
    WindowFixture window;
    WindowFixture::focus(window->edtItemName);
    WindowFixture::type(window->edtItemName, u"abc"_s);
    // Escape is tried from both places where it could be caught: in the field that has the focus,
    // and at the window itself.
    QTest::keyClick(window->edtItemName, Qt::Key_Escape);
    QTest::keyClick(&window.w(), Qt::Key_Escape);
    // A window closed with deferred deletion would still exist at this point. Carrying out the
    // pending deletions first makes alive() a real test, not one that passes because the deletion
    // hasn't happened yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window.alive());
    QVERIFY(window->isVisible());
    QCOMPARE(window->edtItemName->text(), u"abc"_s);
    QVERIFY(window.dialogs.requests().isEmpty());
}

// Enter moves the focus to the next control of the tab order, Up to the previous one, for every
// control with the shared key handler, on either page.
void WindowTest::keyMovesFocusAlongTabOrder_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // The rows are generated from FocusOrder, two for each control that MovesOnEnter accepts, so
    // the table grows along with those lists.
    for (const int page : {TfrmMain::PagePointSource, TfrmMain::PagePublicWelfare}) {
        const QStringList order = FocusOrder(page);
        for (qsizetype i = 0; i < order.size(); ++i) {
            // A control without the handler starts no row but still appears as a target: Enter in
            // edtConstructDept is expected to lead to meKeyTechnic, which then keeps its own
            // Enter.
            if (!MovesOnEnter(order[i])) {
                continue;
            }
            // The order is a ring. On page 0 with its 46 names, index 45 gives (45 + 1) % 46 = 0,
            // so Enter leads from edtIicenceId back to cbApplyTime.
            const QString& next = order[(i + 1) % order.size()];
            // Adding the size before the modulo keeps the index from going negative: for i = 0 on
            // page 0 it is (0 + 46 - 1) % 46 = 45, the last control.
            const QString& previous = order[(i + order.size() - 1) % order.size()];
            QTest::addRow("page %d Enter %s", page, qPrintable(order[i] + u" -> "_s + next))
                << page << int(Qt::Key_Return) << order[i] << next;
            QTest::addRow("page %d Up %s", page, qPrintable(order[i] + u" -> "_s + previous))
                << page << int(Qt::Key_Up) << order[i] << previous;
        }
    }
}

void WindowTest::keyMovesFocusAlongTabOrder()
{
    QFETCH(int, page);
    QFETCH(int, key);
    QFETCH(QString, from);
    QFETCH(QString, to);
    WindowFixture window;
    // The page has to change before the focus is set, since a control on the hidden page can't
    // take it.
    window->Notebook1->setCurrentIndex(page);
    WindowFixture::focus(Control(window.w(), from));
    // The key goes to the widget that really holds the focus. For an editable list that is its
    // inner line edit, so the test takes the same path as a real key press.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    // Retries for a while, because the focus may arrive only after further events have been
    // handled.
    QTRY_COMPARE(Focused(), Control(window.w(), to));
}

// The counterpart to the moving controls: meKeyTechnic lacks the shared handler, so Enter keeps
// its usual meaning in a memo. Typing "ab", Enter and "c" gives "ab\nc", and the focus stays.
void WindowTest::enterInMemoWithoutHandlerBreaksLine()
{
    WindowFixture window;
    WindowFixture::focus(window->meKeyTechnic);
    WindowFixture::type(window->meKeyTechnic, u"ab"_s);
    QTest::keyClick(window->meKeyTechnic, Qt::Key_Return);
    WindowFixture::type(window->meKeyTechnic, u"c"_s);
    QCOMPARE(Focused(), window->meKeyTechnic);
    QCOMPARE(window->meKeyTechnic->toPlainText(), u"ab\nc"_s);
}

// Tab and Shift+Tab move the focus out of a memo, as from any other input, and type nothing into it.
void WindowTest::tabLeavesMemos_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("to");
    const int zero = TfrmMain::PagePointSource;
    const int one = TfrmMain::PagePublicWelfare;
    // The neighbours named in these rows are those of FocusOrder, so a change of the tab order has
    // to be made in both places. meOtherBenefit is the one memo here that also moves on Enter; Tab
    // has to work whether or not a memo has that handler.
    QTest::newRow("meKeyTechnic") << zero << u"meKeyTechnic"_s << true << u"meItemContentSize"_s;
    QTest::newRow("meItemContentSize back") << zero << u"meItemContentSize"_s << false << u"meKeyTechnic"_s;
    QTest::newRow("meOtherBenefit") << zero << u"meOtherBenefit"_s << true << u"edtInvestReadyDone1"_s;
    QTest::newRow("meItemBackground") << one << u"meItemBackground"_s << true << u"edtProjectReadyDone"_s;
    QTest::newRow("edtPhaseFruit") << one << u"edtPhaseFruit"_s << true << u"HJXYEdt"_s;
    QTest::newRow("HJXYEdt back") << one << u"HJXYEdt"_s << false << u"edtPhaseFruit"_s;
    QTest::newRow("HJXYEdt") << one << u"HJXYEdt"_s << true << u"cbProjectState"_s;
}

void WindowTest::tabLeavesMemos()
{
    QFETCH(int, page);
    QFETCH(QString, from);
    QFETCH(bool, forward);
    QFETCH(QString, to);
    WindowFixture window;
    TfrmMain& w = window.w();
    w.Notebook1->setCurrentIndex(page);
    auto* memo = qobject_cast<QPlainTextEdit*>(Control(w, from));
    QVERIFY(memo != nullptr);
    WindowFixture::focus(memo);
    WindowFixture::type(memo, u"ab"_s);
    // Qt reports Shift+Tab as a key of its own, Backtab, with the Shift modifier set, so both are
    // given for the way back.
    QTest::keyClick(memo, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                    forward ? Qt::NoModifier : Qt::ShiftModifier);
    QTRY_COMPARE(Focused(), Control(w, to));
    // The memo must hold just the typed letters; a tab character in it would mean that the key was
    // both typed and used to move.
    QCOMPARE(memo->toPlainText(), u"ab"_s);
}

// Every input, with whether Enter moves the focus out of it: exactly the controls bound to the
// shared key handler do. Hidden and disabled ones are shown and enabled for the test. (Enter on a
// push button presses it: see the fidelity tests.)
void WindowTest::sharedKeyHandlerWiring_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("moves");
    // This list goes beyond FocusOrder: it also has the inputs that are hidden or disabled at
    // start-up, such as cbItemSort1, cbTableType, cbItemAreaCity1 and edtProjectState1. For the
    // names in both, it has to agree with MovesOnEnter.
    for (const char* bound : {"cbApplyTime",
                              "edtItemName",
                              "edtItemTakeDept",
                              "edtArtMan",
                              "edtItemPrincipal",
                              "edtPrincipalTel",
                              "edtPrincipalPhone",
                              "edtPrincipalEmail",
                              "edtPrincipalFax",
                              "cbIndustry",
                              "cbDrainage",
                              "cbItemAreaCity",
                              "edtInvest",
                              "edtFactInvest",
                              "edtDeclareBonus",
                              "edtConstructDept",
                              "edtAttach",
                              "cbItemAreaCity1",
                              "cbItemCounty",
                              "edtPlanningName",
                              "cbZxType",
                              "cbItemSort",
                              "cbItemSort1",
                              "cbTableType",
                              "edtPreCod",
                              "edtAftCod",
                              "edtCleCod",
                              "edtCleSo",
                              "edtPreSo",
                              "edtAftSo",
                              "edtCleNh",
                              "edPreNh",
                              "edtAftNh",
                              "meOtherBenefit",
                              "edtGovInvest",
                              "edtSelfPrepare",
                              "edtCheckDept",
                              "edtIicenceId",
                              "cbProjectState1",
                              "edtProjectState1",
                              "edtInvestReadyDone1",
                              "edtProjectReadyDone1",
                              "edtProjectReadyDone",
                              "edtInvestReadyDone",
                              "edtGovInvest1",
                              "edtBankProvide",
                              "edtSelfPrepare1",
                              "cbProjectState"}) {
        QTest::newRow(bound) << QString::fromLatin1(bound) << true;
    }
    // Similar names don't mean the same wiring: edtProjectState1 moves and edtProjectState
    // doesn't, and the first attachment row's edtAttach moves while the edit of an added row
    // doesn't.
    for (const char* unbound :
         {"meKeyTechnic", "meItemContentSize", "meItemBackground", "edtProjectState", "edtPhaseFruit",
          "HJXYEdt", "edtIndustry", "dtpItemBegainTime", "dtpFinishTime", "dtpFirstPassTime",
          "dtpResearchPassTime", "edtItemBegainTime", "edtFinishTime", "edtFirstPassTime",
          "edtResearchPassTime", "edtAttach1"}) {
        QTest::newRow(unbound) << QString::fromLatin1(unbound) << false;
    }
}

void WindowTest::sharedKeyHandlerWiring()
{
    QFETCH(QString, control);
    QFETCH(bool, moves);
    WindowFixture window;
    TfrmMain& w = window.w();
    // Makes edtAttach1 exist; without it Control() would end the whole program on that row.
    QVERIFY(w.AddAttachmentRow(QString()));
    QWidget* widget = Control(w, control);
    // The page is picked by parentage. Controls of the common section belong to neither page and
    // get page 0, where they can take the focus just as well.
    w.Notebook1->setCurrentIndex(w.Notebook1Page1->isAncestorOf(widget) ? TfrmMain::PagePublicWelfare
                                                                        : TfrmMain::PagePointSource);
    // A hidden or disabled widget can't take the focus, so both states are lifted before it is
    // set, whatever the window started with.
    widget->show();
    widget->setEnabled(true);
    WindowFixture::focus(widget);
    // Makes sure that the focus really arrived. Otherwise a row that expects a move would pass
    // without Enter having done anything.
    QCOMPARE(Focused(), widget);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    if (moves) {
        // Only leaving the control is checked here; where the focus goes is the business of
        // keyMovesFocusAlongTabOrder.
        QTRY_VERIFY(Focused() != widget);
    } else {
        QCOMPARE(Focused(), widget);
    }
    QVERIFY(window.dialogs.requests().isEmpty());
}

// The rows added at run time come last in the common section's order, in the order of their
// creation, before the application-type row.
void WindowTest::addedRowsEndCommonSectionOrder_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    // Without added rows edtFinishTime is followed by cbZxType. With two rows the chain between
    // them becomes edtAttach1, btnLl1, edtAttach2, btnLl2. Within an added row the edit comes
    // before its button, unlike in the first row, where btnLl comes before edtAttach.
    QTest::newRow("tab from the last date text to row 1")
        << u"edtFinishTime"_s << int(Qt::Key_Tab) << u"edtAttach1"_s;
    QTest::newRow("tab from row 1's edit to its button")
        << u"edtAttach1"_s << int(Qt::Key_Tab) << u"btnLl1"_s;
    QTest::newRow("tab from row 1 to row 2") << u"btnLl1"_s << int(Qt::Key_Tab) << u"edtAttach2"_s;
    QTest::newRow("tab from the last row to the application type")
        << u"btnLl2"_s << int(Qt::Key_Tab) << u"cbZxType"_s;
    QTest::newRow("up from the application type to the last row")
        << u"cbZxType"_s << int(Qt::Key_Up) << u"btnLl2"_s;
    // A check on the part before the new rows: the step from the county to the start date has to
    // stay as FocusOrderCommon lists it.
    QTest::newRow("enter from the county still to the start date")
        << u"cbItemCounty"_s << int(Qt::Key_Return) << u"edtItemBegainTime"_s;
}

void WindowTest::addedRowsEndCommonSectionOrder()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    WindowFixture window;
    TfrmMain& w = window.w();
    // Two rows are needed to show the order among them; the names count up with each call, first
    // edtAttach1, then edtAttach2.
    QVERIFY(w.AddAttachmentRow(QString()));
    QVERIFY(w.AddAttachmentRow(QString()));
    WindowFixture::focus(Control(w, from));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QTRY_COMPARE(Focused(), Control(w, to));
}

// Moving the focus to a control outside the visible part of the form body scrolls it into view.
void WindowTest::focusedControlScrolledIntoView_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("wheeledAway"); // the user has rolled the focused control out of view
    QTest::newRow("up from the first wraps to the last, below the view")
        << u"cbApplyTime"_s << int(Qt::Key_Up) << u"edtIicenceId"_s << false;
    QTest::newRow("enter from the last wraps to the first, above the view")
        << u"edtIicenceId"_s << int(Qt::Key_Return) << u"cbApplyTime"_s << false;
    // cbItemSort ends the common part and edtPreCod opens page 0, so this step crosses from one
    // section into the next. It is also the row that covers the Down key.
    QTest::newRow("down from the project category into the page")
        << u"cbItemSort"_s << int(Qt::Key_Down) << u"edtPreCod"_s << false;
    QTest::newRow("enter after rolling the wheel to the end")
        << u"edtPrincipalTel"_s << int(Qt::Key_Return) << u"edtPrincipalPhone"_s << true;
}

void WindowTest::focusedControlScrolledIntoView()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    QFETCH(bool, wheeledAway);
    WindowFixture window;
    TfrmMain& w = window.w();
    QWidget* viewport = w.dxDNScrollBox1->viewport();
    // Translates the control's rectangle into viewport coordinates and asks for the whole of it,
    // so a control that is cut off at the edge doesn't count as seen. The control has to lie
    // inside the viewport's widget tree, as mapTo requires.
    const auto seenWhole = [viewport](QWidget* control) {
        return viewport->rect().contains(QRect(control->mapTo(viewport, QPoint(0, 0)), control->size()));
    };
    QWidget* target = Control(w, to);
    // Waits until the body is laid out and clearly taller than the view. Before that there is no
    // range to scroll, and nothing could lie out of sight.
    QTRY_VERIFY(w.dxDNScrollBox1->verticalScrollBar()->maximum() > 100);

    WindowFixture::focus(Control(w, from));
    QTRY_VERIFY(seenWhole(Control(w, from)));
    if (wheeledAway) {
        // Fifty notches down ask for 500 pixels at the ten per notch that wheelScrollsByTen
        // expects, and the scroll bar stops at its maximum. The wheel leaves the focus where it
        // was, so the key below starts from a control out of view.
        Wheel(viewport, -50);
    }
    // The target has to be out of view at first, or the final check would hold without any
    // scrolling.
    QVERIFY(!seenWhole(target));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QTRY_COMPARE(Focused(), target);
    QTRY_VERIFY(seenWhole(target));
}

// A focused input shows the tooltip colour, except the few that the design keeps white.
void WindowTest::focusedBackground_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("staysWhite");
    QTest::newRow("edtItemName") << u"edtItemName"_s << false;
    QTest::newRow("edtInvest") << u"edtInvest"_s << false;
    // Set against the last row: the first attachment edit changes colour, while the edit of an
    // added row stays white.
    QTest::newRow("edtAttach") << u"edtAttach"_s << false;
    QTest::newRow("edtAftCod") << u"edtAftCod"_s << false;
    QTest::newRow("meKeyTechnic") << u"meKeyTechnic"_s << false;
    QTest::newRow("meOtherBenefit") << u"meOtherBenefit"_s << false;
    QTest::newRow("edtFactInvest") << u"edtFactInvest"_s << true;
    QTest::newRow("edtConstructDept") << u"edtConstructDept"_s << true;
    QTest::newRow("edtIndustry") << u"edtIndustry"_s << true;
    QTest::newRow("date text") << u"edtItemBegainTime"_s << true;
    QTest::newRow("added attachment row") << u"edtAttach1"_s << true;
}

void WindowTest::focusedBackground()
{
    QFETCH(QString, control);
    QFETCH(bool, staysWhite);
    WindowFixture window;
    TfrmMain& w = window.w();
    // Needed for the edtAttach1 row; the other rows aren't touched by the extra line.
    QVERIFY(w.AddAttachmentRow(QString()));
    QWidget* widget = Control(w, control);
    // edtIndustry starts hidden and couldn't take the focus otherwise.
    widget->show();
    // White is the common starting point, so the colour compared below can only come from the
    // focus.
    QCOMPARE(widget->palette().color(QPalette::Base), QColor(Qt::white));
    WindowFixture::focus(widget);
    QTRY_COMPARE(widget->palette().color(QPalette::Base),
                 staysWhite ? QColor(Qt::white) : Platform::InfoBackgroundColor());
}

void WindowTest::dateTextLiesOverItsPicker_data()
{
    QTest::addColumn<QString>("picker");
    QTest::addColumn<QString>("text");
    QTest::newRow("start date") << u"dtpItemBegainTime"_s << u"edtItemBegainTime"_s;
    QTest::newRow("completion date") << u"dtpFinishTime"_s << u"edtFinishTime"_s;
    QTest::newRow("design approval") << u"dtpFirstPassTime"_s << u"edtFirstPassTime"_s;
    QTest::newRow("feasibility approval") << u"dtpResearchPassTime"_s << u"edtResearchPassTime"_s;
}

// A click on the shown date lands on the date text; one on the drop-down button on the picker.
void WindowTest::dateTextLiesOverItsPicker()
{
    QFETCH(QString, picker);
    QFETCH(QString, text);
    WindowFixture window;
    TfrmMain& w = window.w();
    QWidget* pickerWidget = Control(w, picker);
    QWidget* textWidget = Control(w, text);
    w.Notebook1->setCurrentIndex(w.Notebook1Page1->isAncestorOf(pickerWidget) ? TfrmMain::PagePublicWelfare
                                                                              : TfrmMain::PagePointSource);
    QWidget* section = pickerWidget->parentWidget();
    // Both have to share one parent, since the geometries below are compared in that parent's
    // coordinates and the stacking order only counts among siblings.
    QCOMPARE(textWidget->parentWidget(), section);

    const QPoint onText = textWidget->geometry().center();
    // childAt returns the topmost visible child at a point. The text and the picker overlap there,
    // so this shows which of them lies on top and would receive the click.
    QCOMPARE(section->childAt(onText), textWidget);
    const QRect pickerPlace = pickerWidget->geometry();
    // Six pixels in from the right edge, at mid-height, is a point on the drop-down button.
    const QPoint onButton(pickerPlace.right() - 6, pickerPlace.center().y());
    QWidget* hit = section->childAt(onButton);
    // The button may be a child widget of the picker, so a hit inside the picker counts too. If
    // nothing lies at the point, hit is null and the check fails.
    QVERIFY(hit == pickerWidget || pickerWidget->isAncestorOf(hit));
}

void WindowTest::toolbarNamesAreCaptions_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    // The blanks between and around the characters are part of the captions, and the comparison is
    // exact, so they must not be trimmed here or in the window.
    QTest::newRow("clear") << u"btnCut"_s << u"清 空"_s;
    QTest::newRow("load, with its blanks") << u"tbnLoad"_s << u" 加 载  "_s;
    QTest::newRow("save") << u"tbnSave"_s << u"保 存"_s;
    QTest::newRow("export") << u"tbnExport"_s << u"导 出"_s;
    QTest::newRow("exit") << u"tbnClose"_s << u"退  出"_s;
}

// Assistive tools find a toolbar button by the caption it shows.
void WindowTest::toolbarNamesAreCaptions()
{
    QFETCH(QString, button);
    QFETCH(QString, caption);
    WindowFixture window;
    auto* toolButton = window->ToolBar1->findChild<QToolButton*>(button);
    QVERIFY(toolButton != nullptr);
    QCOMPARE(toolButton->text(), caption);
    // The interface belongs to Qt's accessibility cache and must not be deleted here.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toolButton);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), caption);
}

void WindowTest::captionFonts_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");

    QTest::newRow("caption in a shaded cell") << u"lbItemName"_s << u"宋体"_s << 12 << false;
    QTest::newRow("caption on a page") << u"lbPreCod"_s << u"宋体"_s << 12 << false;
    QTest::newRow("required marker") << u"lbItemNameMark"_s << u"宋体"_s << 12 << false;
    QTest::newRow("section caption") << u"lbBaseInfo"_s << u"宋体"_s << 14 << true;
    QTest::newRow("application-type caption") << u"lbZxType"_s << u"宋体"_s << 16 << true;
    QTest::newRow("title") << u"lbTitle"_s << u"楷体_GB2312"_s << 21 << true;
}

// The captions are drawn in the design's faces: the window's Song face unless a caption has a
// font of its own, and then at that font's pixel height.
void WindowTest::captionFonts()
{
    QFETCH(QString, label);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    WindowFixture window;
    auto* caption = window->findChild<QLabel*>(label);
    QVERIFY(caption != nullptr);
    const QFont font = caption->font();
    QCOMPARE(font.family(), family);
    // pixelSize gives -1 for a font whose size was set in points, so this also requires that the
    // size was set in pixels.
    QCOMPARE(font.pixelSize(), pixels);
    QCOMPARE(font.bold(), bold);

    // The family asked for may not be installed where the test runs, and Qt then picks a
    // substitute. So the face in use is compared with what the same request resolves to on this
    // machine, not with a fixed name. Starting from the window's font keeps its remaining
    // attributes the same.
    QFont design = window->font();
    design.setFamily(family);
    design.setPixelSize(pixels);
    design.setBold(bold);
    QCOMPARE(QFontInfo(font).family(), QFontInfo(design).family());
}

void WindowTest::designColours_data()
{
    QTest::addColumn<QString>("control");
    // The probe is an offset from the control's own top left corner, not a position in the
    // section.
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("ink");

    const QColor shade(197, 218, 224);
    const QColor rule(191, 205, 219);
    // A default QColor is invalid, and that is what tells the test to skip the search for text.
    const QColor none;
    QTest::newRow("caption in a shaded cell") << u"lbItemName"_s << QPoint(1, 1) << shade << none;
    QTest::newRow("section caption") << u"lbBaseInfo"_s << QPoint(1, 1) << shade << none;
    QTest::newRow("required marker") << u"lbItemNameMark"_s << QPoint(0, 0) << QColor(Qt::white)
                                     << QColor(Qt::red);
    QTest::newRow("application-type caption")
        << u"lbZxType"_s << QPoint(0, 0) << QColor(Qt::white) << QColor(0, 0, 128);
    QTest::newRow("right-hand shaded box") << u"spBrush"_s << QPoint(80, 100) << shade << none;
    QTest::newRow("caption column") << u"Shape3"_s << QPoint(5, 100) << shade << none;
    // The same shape is probed twice at one height: x = 0 hits the grey border, x = 5 the filling.
    // The section frame below is tested the same way with x = 1 and x = 5.
    QTest::newRow("caption column's border")
        << u"Shape3"_s << QPoint(0, 100) << QColor(192, 192, 192) << none;
    QTest::newRow("caption column of a page") << u"Shape14"_s << QPoint(5, 100) << shade << none;
    QTest::newRow("rule") << u"spHfg"_s << QPoint(100, 1) << rule << none;
    QTest::newRow("section frame") << u"spTopFrame"_s << QPoint(1, 200) << rule << none;
    QTest::newRow("within the section frame") << u"spTopFrame"_s << QPoint(5, 200) << shade << none;
}

// What the shaded cells, rules and markers paint, seen through their section as the user sees
// them; `ink`, when given, is the colour of the text drawn.
void WindowTest::designColours()
{
    QFETCH(QString, control);
    QFETCH(QPoint, probe);
    QFETCH(QColor, fill);
    QFETCH(QColor, ink);
    WindowFixture window;
    auto* widget = window->findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    QWidget* section = widget->parentWidget();
    // Grabs a single pixel of the parent, not of the control, so that what lies beneath or above
    // the control is included. A caption that paints no ground of its own then shows the shade of
    // the shape behind it.
    const QImage seen = section->grab(QRect(widget->geometry().topLeft() + probe, QSize(1, 1))).toImage();
    QCOMPARE(seen.pixelColor(0, 0), fill);

    if (ink.isValid()) {
        const QImage drawn = widget->grab().toImage();
        bool found = false;
        for (int y = 0; y < drawn.height() && !found; ++y) {
            for (int x = 0; x < drawn.width() && !found; ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                // Smoothed text blends with its ground, so hardly a pixel may have the pure
                // colour; each channel may be off by 48. For red (255, 0, 0) that means red from
                // 207 up and green and blue up to 48, which a white ground with its 255 in green
                // can't meet.
                found = qAbs(pixel.red() - ink.red()) <= 48 && qAbs(pixel.green() - ink.green()) <= 48 &&
                        qAbs(pixel.blue() - ink.blue()) <= 48;
            }
        }
        QVERIFY2(found, "no pixel of the text colour");
    }
}

// ---------------------------------------------------------------------------------------------

void WindowTest::layoutPass_data()
{
    QTest::addColumn<int>("panTopWidth");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("measure");
    QTest::addColumn<int>("expected");

    // Builds one row and names it after its contents, for example "W 927 spfg1 x", so a failure
    // tells which number is off.
    const auto row = [](int width, const char* control, const char* measure, int expected) {
        QTest::addRow("W %d %s %s", width, control, measure)
            << width << QString::fromLatin1(control) << QString::fromLatin1(measure) << expected;
    };
    // The design width.
    row(927, "lbTitle", "x", 404);
    // The rules run over the width of panTop less 4: 927 - 4 = 923.
    for (const char* rule : {"spHfg", "spHfg11", "spHfg13", "spHfg29", "spHfg14", "spHfg21", "Shape16",
                             "Shape17", "spHfg12", "spHfg22", "spHfg28"}) {
        row(927, rule, "width", 923);
    }
    // The middle divider stands at half the width, rounded down, less 10: 927 / 2 = 463, and 463 -
    // 10 = 453. The right-hand column hangs on this number: the boxes at + 2 = 455, the captions
    // at + 18 = 471, the second divider at + 163 = 616 and the inputs at + 177 = 630.
    for (const char* divider : {"spfg1", "spfg3", "spfg5", "spfg7", "spfg9", "spfg11", "spfg13"}) {
        row(927, divider, "x", 453);
    }
    for (const char* box : {"spBrush", "spBrush1", "spBrush3", "spBrush6"}) {
        row(927, box, "x", 455);
    }
    for (const char* caption :
         {"lbItemTakeDept", "lbFinishTime", "lbAftCod", "lbIicenceId", "lbBankProvide"}) {
        row(927, caption, "x", 471);
    }
    for (const char* divider : {"spfg2", "spfg4", "spfg8", "spfg14"}) {
        row(927, divider, "x", 616);
    }
    for (const char* input : {"edtItemTakeDept", "cbDrainage", "dtpFinishTime", "edtAftNh", "edtIicenceId",
                              "dtpResearchPassTime", "edtBankProvide"}) {
        row(927, input, "x", 630);
    }
    // One pixel to the right of its picker, which stands at 630, as the text lies over the picker.
    row(927, "edtFinishTime", "x", 631);
    row(927, "edtResearchPassTime", "x", 631);
    row(927, "lbItemTakeDept1", "x", 877);
    row(927, "lbFactInvest1", "x", 848);
    row(927, "lbdw", "x", 856);
    row(927, "Label73", "x", 845);
    row(927, "Label74", "x", 877);
    row(927, "Label58", "x", 845);
    row(927, "Label64", "x", 877);
    row(927, "lbdw1", "x", 845);
    row(927, "lbFinishTime1", "x", 821);
    row(927, "lbDrainage1", "x", 736);
    row(927, "cbItemSort", "x", 429);
    row(927, "cbItemSort1", "x", 429);
    row(927, "lbItemSort1", "x", 534);
    // The point-source page's unit labels and licence marker follow their inputs too.
    row(927, "Label53", "x", 843);
    row(927, "Label55", "x", 843);
    row(927, "Label75", "x", 848);
    // The left column, the full-width rows and the attachment row stay where they are.
    row(927, "edtItemName", "x", 171);
    row(927, "lbItemNameMark", "x", 416);
    row(927, "edtPlanningName", "width", 714);
    row(927, "dxButton1", "x", 852);
    row(927, "Shape13", "height", 505);
    // An odd width halves downward.
    row(1001, "spfg1", "x", 490);
    row(1001, "spfg13", "x", 490);
    row(1001, "edtItemTakeDept", "x", 667);
    row(1001, "edtBankProvide", "x", 667);
    row(1001, "spHfg", "width", 997);
    row(1001, "spHfg28", "width", 997);
    row(1001, "lbFactInvest1", "x", 885);
    row(1001, "lbdw", "x", 893);
    row(1001, "Label74", "x", 914);
}

void WindowTest::layoutPass()
{
    QFETCH(int, panTopWidth);
    QFETCH(QString, control);
    QFETCH(QString, measure);
    QFETCH(int, expected);
    WindowFixture window;
    TfrmMain& w = window.w();
    // The title is centred on the window and not on panTop, so its expected x of 404 rests on this
    // width of 947. The wait lets the window's own resize finish before panTop is set by hand
    // below.
    w.resize(947, 556);
    QTRY_COMPARE(w.panTitle->width(), 947);

    // panTop gets its width directly, so the expected numbers don't depend on how much the scroll
    // area leaves for it beside its bar. LayoutPass then has to work from that width.
    w.panTop->resize(panTopWidth, w.panTop->height());
    w.LayoutPass(true);

    QWidget* widget = Control(w, control);
    // Anything other than "x" or "width" is read as the height, so a misspelt measure in the table
    // would compare heights.
    const int actual = measure == u"x"_s       ? widget->x()
                       : measure == u"width"_s ? widget->width()
                                               : widget->height();
    QCOMPARE(actual, expected);
}

void WindowTest::windowResizeKeepsGrid_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::newRow("narrow") << 600;
    QTest::newRow("wide") << 1300;
}

// The resize events alone keep the grid: the window's for the title, panTop's when its width
// follows the scroll area.
void WindowTest::windowResizeKeepsGrid()
{
    QFETCH(int, windowWidth);
    WindowFixture window;
    TfrmMain& w = window.w();
    w.resize(windowWidth, 700);
    QTRY_COMPARE(w.panTitle->width(), windowWidth);
    // The scroll area takes a little of the width, less than 40 pixels. How much it takes can
    // vary, so the checks below work from the measured width of panTop.
    QTRY_VERIFY(w.panTop->width() < windowWidth && w.panTop->width() > windowWidth - 40);

    // The rule of layoutPass as a formula, with the same whole-number division: a width of 927
    // gives 453.
    const int middle = w.panTop->width() / 2 - 10;
    QTRY_COMPARE(w.spfg1->x(), middle);
    QCOMPARE(w.lbTitle->x(), (windowWidth - w.lbTitle->width()) / 2);
    QCOMPARE(w.spfg9->x(), middle);
    QCOMPARE(w.edtFactInvest->x(), middle + 177);
    // A chain from left to right: the marker follows its input by 5 pixels and lbdw follows the
    // marker by 2. Each place depends on the width of the one before, so the pass has to set them
    // in this order.
    QCOMPARE(w.lbFactInvest1->x(), middle + 177 + w.edtFactInvest->width() + 5);
    QCOMPARE(w.lbdw->x(), w.lbFactInvest1->x() + w.lbFactInvest1->width() + 2);
    QCOMPARE(w.spHfg5->width(), w.panTop->width() - 4);
    QCOMPARE(w.spHfg25->width(), w.panTop->width() - 4);
    // The page frames follow the width as well.
    QCOMPARE(w.spTopFrame->width(), w.panTop->width());
    QCOMPARE(w.spPage0Frame->width(), w.Notebook1Page0->width());
}

// The window can be made as small as the user likes; the body then simply shows less.
void WindowTest::windowHasNoSizeLimits_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("narrower than the toolbar") << QSize(120, 400);
    QTest::newRow("lower than the title band") << QSize(600, 60);
    QTest::newRow("tiny") << QSize(40, 30);
    QTest::newRow("large") << QSize(1400, 1000);
}

void WindowTest::windowHasNoSizeLimits()
{
    QFETCH(QSize, size);
    WindowFixture window;
    TfrmMain& w = window.w();
    // A minimum left on the window would keep the resize below from reaching the small sizes.
    QCOMPARE(w.minimumSize(), QSize(0, 0));
    w.resize(size);
    // The size has to be met exactly; a window held back by the needs of its toolbar or title band
    // would stay larger and let the wait run out.
    QTRY_COMPARE(w.size(), size);
    QTRY_COMPARE(w.panTitle->width(), size.width());
    // The formula has no lower bound: for a panTop narrower than 20 pixels it gives a negative x,
    // and the grid is expected to follow it even then.
    QCOMPARE(w.spfg1->x(), w.panTop->width() / 2 - 10);
}

// ---------------------------------------------------------------------------------------------

void WindowTest::wheelScrollsByTen_data()
{
    QTest::addColumn<QString>("over");
    // The two lists run in parallel, with positions[i] the scroll value after notches[i]. They
    // need the same length, since the test indexes both with one counter.
    QTest::addColumn<QList<int>>("notches");
    QTest::addColumn<QList<int>>("positions");
    QTest::newRow("down twice, up once") << u"viewport"_s << QList<int>{-1, -1, 1} << QList<int>{10, 20, 10};
    // The position is held at 0: the first notch up changes nothing, one down gives 10, one up
    // gives 0 and a further one stays there.
    QTest::newRow("up at the top stays 0")
        << u"viewport"_s << QList<int>{1, -1, 1, 1} << QList<int>{0, 10, 0, 0};
    // One event with twice the angle has to scroll twice as far, 20 and not 10.
    QTest::newRow("two notches at once") << u"viewport"_s << QList<int>{-2} << QList<int>{20};
    QTest::newRow("over a caption") << u"lbItemName"_s << QList<int>{-1, -1} << QList<int>{10, 20};
    // A list would normally step through its entries on the wheel. Here it has to leave the event
    // to its parents, so the body scrolls by 10 and the list keeps its entry.
    QTest::newRow("over an unfocused list") << u"cbIndustry"_s << QList<int>{-1} << QList<int>{10};
    QTest::newRow("over the point-source page")
        << u"edtCheckDept"_s << QList<int>{-1, 1} << QList<int>{10, 0};
}

void WindowTest::wheelScrollsByTen()
{
    QFETCH(QString, over);
    QFETCH(QList<int>, notches);
    QFETCH(QList<int>, positions);
    WindowFixture window;
    TfrmMain& w = window.w();
    QScrollBar* bar = w.dxDNScrollBox1->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 100);
    QCOMPARE(bar->value(), 0);
    // Puts the focus somewhere other than cbIndustry, as that row is about a list without it.
    WindowFixture::focus(w.edtItemName);
    // "viewport" in the table is a keyword for the scroll area's own viewport; other values are
    // object names.
    QWidget* target = over == u"viewport"_s ? w.dxDNScrollBox1->viewport() : Control(w, over);
    const int listIndex = w.cbIndustry->currentIndex();

    for (qsizetype i = 0; i < notches.size(); ++i) {
        Wheel(target, notches[i]);
        // No waiting here: the scroll is expected to be complete when Wheel returns, without an
        // animation.
        QCOMPARE(bar->value(), positions[i]);
    }
    QCOMPARE(w.cbIndustry->currentIndex(), listIndex); // the list under the pointer did not step
}

// ---------------------------------------------------------------------------------------------

void WindowTest::closingNeverAsks_data()
{
    QTest::addColumn<bool>("byToolbar");
    QTest::newRow("exit button") << true;
    QTest::newRow("close request of the system") << false;
}

void WindowTest::closingNeverAsks()
{
    QFETCH(bool, byToolbar);
    WindowFixture window;
    TfrmMain& w = window.w();
    WindowFixture::focus(w.edtItemName);
    WindowFixture::type(w.edtItemName, u"unsaved"_s);
    // Puts a changed value into the Store as well as into the field, so that there is unsaved data
    // in both places where a question on closing could look for it.
    w.Store->SetValue(u"itemName"_s, u"unsaved"_s);

    if (byToolbar) {
        w.tbnClose->click();
    } else {
        // close() returns false when the window refuses the request, so this also shows that
        // nothing held it back.
        QVERIFY(w.close());
    }
    // Closing has to destroy the window, not just hide it, and that may take a turn of the event
    // loop. From here on the reference w points to nothing valid, so only the fixture may be used.
    QTRY_VERIFY(!window.alive());
    QVERIFY(window.dialogs.requests().isEmpty());
}

// Supplies main() with a QApplication. The include of the moc output has to follow because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WindowTest)
#include "test_window.moc"
