/*
 * Checks a select-only list, an editable list and a date picker, above all that their changed
 * signal reports what the user does and stays silent when the program sets a value. The tests
 * build a ListWindow with all three controls, bring one to a known state, attach a spy to its
 * signal, then act by key, mouse, wheel or setter. They compare both the resulting value and the
 * number of signals, because a wrong signal can go with a right value. Popups and focus changes
 * are awaited before the next input is sent.
 */
#include "platform/DatePicker.h"
#include "platform/EditableList.h"
#include "platform/SelectList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using Platform::DatePicker;
using Platform::EditableList;
using Platform::SelectList;

namespace {

// Six items, so the last index is 5, which the End key row, the last-item row and the popup click
// count on.
const QStringList kStages{u"可研、初步设计阶段"_s, u"土建施工阶段"_s, u"设备安装阶段"_s,
                          u"调试阶段"_s,           u"竣工验收阶段"_s, u"其他"_s};

// Thirteen items; the index of a year is the year minus 2008, so 2012 is item 4 and 2020 is item
// 12.
QStringList Years()
{
    QStringList years;
    for (int year = 2008; year <= 2020; ++year)
        years << QString::number(year);
    return years;
}

// window is declared first because the controls take its address as parent; it owns and deletes
// them. They are created in the order select, editable, date, which is also the Tab order that
// datePickerTabLeavesThePicker relies on. Filling an empty list makes its first item current, so
// both lists start at index 0. No control is given the focus here; a test that needs it sets it.
struct ListWindow
{
    QWidget window;
    SelectList* select = new SelectList(&window);
    EditableList* editable = new EditableList(&window);
    DatePicker* date = new DatePicker(&window);

    ListWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(select);
        layout->addWidget(editable);
        layout->addWidget(date);
        select->addItems(kStages);
        editable->addItems(Years());
        window.resize(260, 120);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("window not active");
    }
};

// Sends one wheel event to the middle of the widget. delta is in eighths of a degree, so 120 is
// one notch of an ordinary mouse, and a positive value turns away from the user. The event goes
// straight to the widget, wherever the real pointer is.
void SendWheel(QWidget* widget, int delta)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

} // namespace

// What changes a picker's date in a row of datePickerChangesOnlyForTheUser: the program through
// each of its setters, or the user.
enum class DateAction {
    SetDate, SetDateLower, SetDateTime, MinimumAbove, MaximumBelow, DateRangeAbove, StepBy, StepUp, StepDown,
    KeyUpOnDay, KeyDownOnDay, KeyDownOnMonth, TypedDay, WheelFocused, CalendarArrowAndEnter,
    CalendarEnterOnPreset, CalendarClickOnPreset, CalendarClickOnOther, CalendarOpenedTwice,
    KeyUpWithHandlerSettingDate, SetDateBefore1752,
};

// Lets DateAction be the type of a test-data column. The macro must stand outside any namespace,
// so it comes after the anonymous one above has closed.
Q_DECLARE_METATYPE(DateAction)

class ListsTest : public QObject
{
    Q_OBJECT

private slots:
    void selectListChangesOnlyForTheUser_data();
    void selectListChangesOnlyForTheUser();
    void selectListPopupClick();
    void selectedText();
    void wheelNeverSteps_data();
    void wheelNeverSteps();
    void dropDownBuiltWhenFirstOpened_data();
    void dropDownBuiltWhenFirstOpened();

    void editableListFollowsTypedText_data();
    void editableListFollowsTypedText();
    void editableListChoiceByKeyboard();

    void datePickerChangesOnlyForTheUser_data();
    void datePickerChangesOnlyForTheUser();
    void datePickerTabLeavesThePicker_data();
    void datePickerTabLeavesThePicker();
    void datePickerCalendarByKeyboard_data();
    void datePickerCalendarByKeyboard();
    void datePickerHoldsADateBeforeItsFloor();
};

void ListsTest::selectListChangesOnlyForTheUser_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QTestEventList>("events");
    QTest::addColumn<int>("programIndex"); // set by the program after the events, -2: none
    QTest::addColumn<int>("expectedIndex");
    QTest::addColumn<int>("expectedChanges");

    QTestEventList down;
    down.addKeyClick(Qt::Key_Down);
    QTestEventList downUp;
    downUp.addKeyClick(Qt::Key_Down);
    downUp.addKeyClick(Qt::Key_Down);
    downUp.addKeyClick(Qt::Key_Up);
    QTestEventList end;
    end.addKeyClick(Qt::Key_End);
    QTestEventList none;
    QTestEventList space;
    space.addKeyClick(Qt::Key_Space);

    QTest::newRow("down in the closed list") << 0 << down << -2 << 1 << 1;
    // The index goes 0, 1, 2 and back to 1. The end index is the same as after a single Down, and
    // only the count of 3 tells the two rows apart.
    QTest::newRow("each keyboard step") << 0 << downUp << -2 << 1 << 3;
    QTest::newRow("end key") << 0 << end << -2 << 5 << 1;
    // A stock select-only QComboBox opens its popup on Space. The start is 1, not 0, so that a
    // jump to the first item would show as well.
    QTest::newRow("space neither steps nor opens the list") << 1 << space << -2 << 1 << 0;
    QTest::newRow("down at the last item changes nothing") << 5 << down << -2 << 5 << 0;
    QTest::newRow("program selects") << 0 << none << 3 << 3 << 0;
    QTest::newRow("program clears the selection") << 2 << none << -1 << -1 << 0;
    QTest::newRow("user then program") << 0 << down << 4 << 4 << 1;
}

void ListsTest::selectListChangesOnlyForTheUser()
{
    QFETCH(int, start);
    QFETCH(QTestEventList, events);
    QFETCH(int, programIndex);
    QFETCH(int, expectedIndex);
    QFETCH(int, expectedChanges);
    ListWindow w;
    w.select->setCurrentIndex(start);
    QSignalSpy changes(w.select, &SelectList::changed);
    w.select->setFocus(Qt::OtherFocusReason);
    events.simulate(w.select);
    // -2 marks no step by the program, since -1 is a real value here: it clears the selection.
    if (programIndex != -2)
        w.select->setCurrentIndex(programIndex);
    QCOMPARE(w.select->currentIndex(), expectedIndex);
    QCOMPARE(changes.size(), expectedChanges);
    QVERIFY(!w.select->view()->isVisible());
}

void ListsTest::selectListPopupClick()
{
    ListWindow w;
    QSignalSpy changes(w.select, &SelectList::changed);
    w.select->setFocus(Qt::OtherFocusReason);
    w.select->showPopup();
    QAbstractItemView* view = w.select->view();
    QTRY_VERIFY(view->isVisible());
    // The row's rectangle is in viewport coordinates, so the mouse events go to the viewport. It
    // is taken after the wait, when the popup is laid out.
    const QRect item = view->visualRect(view->model()->index(5, 0));
    QVERIFY(!item.isEmpty());
    QTest::mouseMove(view->viewport(), item.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item.center(), 20);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(w.select->currentIndex(), 5);
    QCOMPARE(w.select->selectedText(), u"其他"_s);
    QCOMPARE(changes.size(), 1);
}

void ListsTest::selectedText()
{
    ListWindow w;
    w.select->setCurrentIndex(-1);
    QCOMPARE(w.select->selectedText(), QString());
    w.select->setCurrentIndex(1);
    QCOMPARE(w.select->selectedText(), u"土建施工阶段"_s);
    // Nothing was chosen in this list: addItems made the first year current.
    QCOMPARE(w.editable->selectedText(), u"2008"_s);
}

void ListsTest::wheelNeverSteps_data()
{
    QTest::addColumn<bool>("focused");
    // The wheel travels on to the form, which scrolls; it never steps a list, focused or not.
    QTest::newRow("unfocused") << false;
    QTest::newRow("focused") << true;
}

void ListsTest::wheelNeverSteps()
{
    QFETCH(bool, focused);
    ListWindow w;
    // Item 2 has neighbours on both sides, so a step in either direction would show.
    w.select->setCurrentIndex(2);
    w.editable->setCurrentIndex(2);
    QWidget* elsewhere = w.date;
    elsewhere->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(elsewhere->hasFocus());
    for (QComboBox* list : {static_cast<QComboBox*>(w.select), static_cast<QComboBox*>(w.editable)}) {
        if (focused) {
            list->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(list->hasFocus());
        }
        SendWheel(list, -120);
        QCOMPARE(list->currentIndex(), 2);
        QCOMPARE(list->hasFocus(), focused); // the wheel gives no focus
    }
}

void ListsTest::dropDownBuiltWhenFirstOpened_data()
{
    QTest::addColumn<bool>("editable");
    QTest::newRow("select-only list") << false;
    // Its edit makes the toolkit build the drop-down at creation; the rows are still compact.
    QTest::newRow("editable list") << true;
}

// A select-only list does not build its drop-down before it is opened; once opened, a list has
// the compact rows, the second time as the first.
void ListsTest::dropDownBuiltWhenFirstOpened()
{
    QFETCH(bool, editable);
    ListWindow w;
    QComboBox* list = editable ? static_cast<QComboBox*>(w.editable) : w.select;
    // findChildren only looks. view() would build the drop-down by itself, and the check could
    // then never find it missing.
    if (!editable)
        QVERIFY(list->findChildren<QAbstractItemView*>().isEmpty());

    // The second round checks that the row height of the first opening survives closing. The wait
    // after hidePopup makes it a true reopening.
    for (int opening = 1; opening <= 2; ++opening) {
        list->showPopup();
        QAbstractItemView* view = list->view();
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(view->visualRect(view->model()->index(0, 0)).height(), 16);
        list->hidePopup();
        QTRY_VERIFY(!view->isVisible());
    }
}

void ListsTest::editableListFollowsTypedText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("expectedIndex");
    QTest::addColumn<QString>("selected");
    // Typing passes through 2, 20 and 201, which are no item's text, before 2012 selects item 4.
    // The test therefore asks for at least one change and not for an exact count.
    QTest::newRow("an item's text selects it") << u"2012"_s << 4 << u"2012"_s;
    QTest::newRow("no item's text leaves no selection") << u"2030"_s << -1 << QString();
    // 201 begins several of the years, so a list that completed the text or matched by prefix
    // would fail here.
    QTest::newRow("part of an item's text is no item") << u"201"_s << -1 << QString();
}

void ListsTest::editableListFollowsTypedText()
{
    QFETCH(QString, typed);
    QFETCH(int, expectedIndex);
    QFETCH(QString, selected);
    ListWindow w;
    w.editable->setCurrentIndex(0);
    QSignalSpy changes(w.editable, &EditableList::changed);
    w.editable->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(w.editable->hasFocus());
    // With the old text selected, the first digit replaces 2008; otherwise the digits would be
    // added to it.
    w.editable->lineEdit()->selectAll();
    QTest::keyClicks(w.editable, typed);
    QCOMPARE(w.editable->currentIndex(), expectedIndex);
    QCOMPARE(w.editable->currentText(), typed); // what was typed stays visible
    QCOMPARE(w.editable->selectedText(), selected);
    QVERIFY(changes.size() >= 1); // the selection left "2008"
    // Enter and leaving the list keep both.
    QTest::keyClick(w.editable, Qt::Key_Return);
    // By default an editable QComboBox adds unknown text as a new item on Enter. For 2030 that
    // would give index 13 in place of -1.
    QCOMPARE(w.editable->currentIndex(), expectedIndex);
    QCOMPARE(w.editable->currentText(), typed);
    w.select->setFocus(Qt::TabFocusReason);
    QCOMPARE(w.editable->currentIndex(), expectedIndex);
    QCOMPARE(w.editable->currentText(), typed);
}

void ListsTest::editableListChoiceByKeyboard()
{
    ListWindow w;
    QSignalSpy changes(w.editable, &EditableList::changed);
    // The program's choice of item 3, the year 2011, must pass without a signal. The Down key then
    // gives 2012 and the first signal.
    w.editable->setCurrentIndex(3);
    QCOMPARE(changes.size(), 0);
    w.editable->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w.editable, Qt::Key_Down);
    QCOMPARE(w.editable->currentIndex(), 4);
    QCOMPARE(w.editable->currentText(), u"2012"_s);
    QCOMPARE(changes.size(), 1);
}

void ListsTest::datePickerChangesOnlyForTheUser_data()
{
    QTest::addColumn<DateAction>("action");
    QTest::addColumn<QDate>("expectedDate");
    QTest::addColumn<int>("expectedChanges");

    // The picker starts at 2008-12-05 with the focus and the day section current.
    QTest::newRow("program: SetDate") << DateAction::SetDate << QDate(2010, 3, 4) << 0;
    QTest::newRow("program: the inherited setDate") << DateAction::SetDateLower << QDate(2010, 3, 4) << 0;
    QTest::newRow("program: setDateTime") << DateAction::SetDateTime << QDate(2010, 3, 4) << 0;
    // In the three rows with new bounds 2008-12-05 falls outside them, so the picker moves to the
    // nearest date allowed: up to the minimum or down to the maximum. The user did nothing, so no
    // change is reported.
    QTest::newRow("program: a minimum above the date") << DateAction::MinimumAbove << QDate(2009, 1, 1) << 0;
    QTest::newRow("program: a maximum below the date") << DateAction::MaximumBelow << QDate(2008, 12, 1) << 0;
    QTest::newRow("program: a range above the date") << DateAction::DateRangeAbove << QDate(2009, 1, 1) << 0;
    QTest::newRow("program: stepBy") << DateAction::StepBy << QDate(2008, 12, 7) << 0;
    QTest::newRow("program: stepUp") << DateAction::StepUp << QDate(2008, 12, 6) << 0;
    QTest::newRow("program: stepDown") << DateAction::StepDown << QDate(2008, 12, 4) << 0;
    // The keys make the same steps as stepUp and stepDown above, and only the count differs: 1 for
    // the user's key, 0 for the program's call.
    QTest::newRow("user: Up on the day") << DateAction::KeyUpOnDay << QDate(2008, 12, 6) << 1;
    QTest::newRow("user: Down on the day") << DateAction::KeyDownOnDay << QDate(2008, 12, 4) << 1;
    QTest::newRow("user: Down on the month") << DateAction::KeyDownOnMonth << QDate(2008, 11, 5) << 1;
    QTest::newRow("user: digits typed into the day") << DateAction::TypedDay << QDate(2008, 12, 17) << 1;
    // The wheel scrolls the form around the picker and changes nothing.
    QTest::newRow("user: the wheel over the focused picker") << DateAction::WheelFocused << QDate(2008, 12, 5) << 0;
    QTest::newRow("user: a day picked in the calendar") << DateAction::CalendarArrowAndEnter << QDate(2008, 12, 6) << 1;
    // A choice counts, changed or not: the day the picker holds, picked in the calendar.
    QTest::newRow("user: Enter on the preset day in the calendar")
        << DateAction::CalendarEnterOnPreset << QDate(2008, 12, 5) << 1;
    QTest::newRow("user: the preset day clicked in the calendar")
        << DateAction::CalendarClickOnPreset << QDate(2008, 12, 5) << 1;
    QTest::newRow("user: another day clicked in the calendar: one change")
        << DateAction::CalendarClickOnOther << QDate(2008, 12, 6) << 1;
    QTest::newRow("user: the preset day picked in two showings of the calendar")
        << DateAction::CalendarOpenedTwice << QDate(2008, 12, 5) << 2;
    // The toolkit's floor is the calendar reform of 1752; a stored date before it stays as it is.
    QTest::newRow("program: a date before 1752-09-14") << DateAction::SetDateBefore1752 << QDate(1700, 3, 1) << 0;
    // The handler's own date is the program's: no second signal, and the handler's date stays.
    QTest::newRow("program: a setter inside the change handler")
        << DateAction::KeyUpWithHandlerSettingDate << QDate(2011, 1, 1) << 1;
}

// The common start is set before the spy, so the count covers the action alone. Each case then
// makes its own input, and the two checks at the end serve all of them. A check that fails inside
// a case returns from the function and skips those two.
void ListsTest::datePickerChangesOnlyForTheUser()
{
    QFETCH(DateAction, action);
    QFETCH(QDate, expectedDate);
    QFETCH(int, expectedChanges);
    ListWindow w;
    DatePicker* picker = w.date;
    picker->SetDate(QDate(2008, 12, 5));
    picker->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(picker->hasFocus());
    // Steps and arrow keys act on the current section, so it is fixed to the day here. The month
    // case moves it, and Down then gives 2008-11-05.
    picker->setCurrentSection(QDateTimeEdit::DaySection);
    QSignalSpy changes(picker, &DatePicker::changed);

    switch (action) {
    case DateAction::SetDate:
        picker->SetDate(QDate(2010, 3, 4));
        break;
    case DateAction::SetDateLower:
        picker->setDate(QDate(2010, 3, 4));
        break;
    case DateAction::SetDateTime:
        picker->setDateTime(QDateTime(QDate(2010, 3, 4), QTime(12, 0)));
        break;
    case DateAction::MinimumAbove:
        picker->setMinimumDate(QDate(2009, 1, 1));
        break;
    case DateAction::MaximumBelow:
        picker->setMaximumDate(QDate(2008, 12, 1));
        break;
    case DateAction::DateRangeAbove:
        picker->setDateRange(QDate(2009, 1, 1), QDate(2009, 12, 31));
        break;
    case DateAction::StepBy:
        picker->stepBy(2);
        break;
    case DateAction::StepUp:
        picker->stepUp();
        break;
    case DateAction::StepDown:
        picker->stepDown();
        break;
    case DateAction::KeyUpOnDay:
        QTest::keyClick(picker, Qt::Key_Up);
        break;
    case DateAction::KeyDownOnDay:
        QTest::keyClick(picker, Qt::Key_Down);
        break;
    case DateAction::KeyDownOnMonth:
        picker->setCurrentSection(QDateTimeEdit::MonthSection);
        QTest::keyClick(picker, Qt::Key_Down);
        break;
    case DateAction::TypedDay:
        // Selecting the day's digits lets the typed 17 replace them instead of going in beside
        // them.
        picker->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(picker, u"17"_s);
        break;
    case DateAction::WheelFocused:
        SendWheel(picker, 120);
        break;
    case DateAction::CalendarArrowAndEnter: {
        QTest::keyClick(picker, Qt::Key_F4);
        QCalendarWidget* calendar = picker->calendarWidget();
        QTRY_VERIFY(calendar->isVisible());
        // The open calendar takes the focus, and the keys must go to the widget inside it that
        // holds the focus. The check for null comes first, since focusWidget() gives null when
        // nothing has it.
        QWidget* grid = QApplication::focusWidget();
        QVERIFY(grid && calendar->isAncestorOf(grid));
        QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClick(grid, Qt::Key_Return);
        QTRY_VERIFY(!calendar->isVisible());
        break;
    }
    case DateAction::CalendarEnterOnPreset:
    case DateAction::CalendarOpenedTwice:
        // Both labels share this loop: one showing expects one signal and two showings expect two,
        // although the date stays at 2008-12-05 throughout.
        for (int showing = action == DateAction::CalendarOpenedTwice ? 2 : 1; showing > 0; --showing) {
            QTest::keyClick(picker, Qt::Key_F4);
            QCalendarWidget* calendar = picker->calendarWidget();
            QTRY_VERIFY(calendar->isVisible());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_VERIFY(!calendar->isVisible());
        }
        break;
    case DateAction::CalendarClickOnPreset:
    case DateAction::CalendarClickOnOther: {
        QTest::keyClick(picker, Qt::Key_F4);
        QCalendarWidget* calendar = picker->calendarWidget();
        QTRY_VERIFY(calendar->isVisible());
        auto* view = calendar->findChild<QAbstractItemView*>();
        QVERIFY(view);
        QModelIndex cell = view->currentIndex();
        if (action == DateAction::CalendarClickOnOther)
            cell = cell.siblingAtColumn(cell.column() + 1); // 2008-12-05 is a Friday: Saturday is beside it
        // Where the locale's week starts on Saturday, Friday is the last column and has no cell
        // beside it. siblingAtColumn then gives an invalid index, and the test stops here instead
        // of clicking at an empty rectangle.
        QVERIFY(cell.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        QTRY_VERIFY(!calendar->isVisible());
        break;
    }
    case DateAction::SetDateBefore1752:
        picker->SetDate(QDate(1700, 3, 1));
        break;
    case DateAction::KeyUpWithHandlerSettingDate:
        // The Up key steps to 2008-12-06 and signals once; this handler then sets 2011-01-01 from
        // within that signal. If setDate signalled too, the handler would be entered again and the
        // count would pass 1.
        connect(picker, &DatePicker::changed, picker, [picker] { picker->setDate(QDate(2011, 1, 1)); });
        QTest::keyClick(picker, Qt::Key_Up);
        break;
    }
    QCOMPARE(picker->Date(), expectedDate);
    QCOMPARE(changes.size(), expectedChanges);
}

void ListsTest::datePickerTabLeavesThePicker_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("next"); // object name of the control that takes the focus
    QTest::newRow("Tab from the year") << int(Qt::Key_Tab) << u"after"_s;
    QTest::newRow("Shift+Tab from the year") << int(Qt::Key_Backtab) << u"editable"_s;
}

// Tab moves through the window's controls; it does not walk the year, month and day of a picker.
void ListsTest::datePickerTabLeavesThePicker()
{
    QFETCH(int, key);
    QFETCH(QString, next);
    ListWindow w;
    w.editable->setObjectName(u"editable"_s);
    // Created last, so it comes after the picker in the Tab order, while editable comes before it.
    auto* after = new QLineEdit(&w.window);
    after->setObjectName(u"after"_s);
    w.window.layout()->addWidget(after);
    after->show();
    w.date->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(w.date->hasFocus());
    // On the year, a Tab that walked the sections would have the month to go to and would stay in
    // the picker.
    w.date->setCurrentSection(QDateTimeEdit::YearSection);
    // Shift+Tab arrives from a keyboard as Key_Backtab with Shift held, so the same pair is sent.
    QTest::keyClick(w.date, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QTRY_VERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), next);
}

// A date the program gives before 0100-01-01 (the toolkit's floor) is the picker's date until the
// user changes it or the program gives another.
void ListsTest::datePickerHoldsADateBeforeItsFloor()
{
    ListWindow w;
    w.date->SetDate(QDate(1, 1, 1));
    QCOMPARE(w.date->Date(), QDate(1, 1, 1));
    // A second date below the floor follows directly, so the picker has to replace the date it
    // holds and not just keep the first one.
    w.date->SetDate(QDate(99, 12, 31));
    QCOMPARE(w.date->Date(), QDate(99, 12, 31));
    w.date->SetDate(QDate(2020, 5, 6));
    QCOMPARE(w.date->Date(), QDate(2020, 5, 6));

    w.date->SetDate(QDate(50, 6, 1));
    w.date->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(w.date->hasFocus());
    w.date->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(w.date, Qt::Key_Up); // the user steps the day shown, 0100-01-01
    // The step starts from the date shown and not from the one held, so the result is 0100-01-02
    // and not 0050-06-02.
    QCOMPARE(w.date->Date(), QDate(100, 1, 2));
}

void ListsTest::datePickerCalendarByKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Without Alt, Down and Up step the day, so these two rows also check that no step slips
    // through when the calendar opens.
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
    QTest::newRow("Alt+Up") << int(Qt::Key_Up) << int(Qt::AltModifier);
    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
}

// The calendar drops down from the keyboard without stepping the date; a day picked there with
// the arrows and Enter is the user's change, Escape leaves the date as it was.
void ListsTest::datePickerCalendarByKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    ListWindow w;
    w.date->SetDate(QDate(2008, 12, 5));
    QSignalSpy changes(w.date, &DatePicker::changed);
    w.date->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(w.date->hasFocus());

    // Escape has to come first: it leaves the date and the count as they were, so the checks
    // before the key presses hold in the second round too. Picking first would leave 2008-12-07
    // and a signal behind.
    for (const bool pick : {false, true}) {
        QTest::keyClick(w.date, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCalendarWidget* calendar = w.date->calendarWidget();
        QTRY_VERIFY(calendar->isVisible());
        QCOMPARE(w.date->Date(), QDate(2008, 12, 5));
        QCOMPARE(changes.size(), 0);
        QWidget* grid = QApplication::focusWidget();
        QVERIFY(grid && calendar->isAncestorOf(grid));
        if (pick) {
            QTest::keyClick(grid, Qt::Key_Right);
            QTest::keyClick(grid, Qt::Key_Right);
            QTest::keyClick(grid, Qt::Key_Return);
        } else {
            QTest::keyClick(grid, Qt::Key_Escape);
        }
        QTRY_VERIFY(!calendar->isVisible());
        QCOMPARE(w.date->Date(), pick ? QDate(2008, 12, 7) : QDate(2008, 12, 5));
        QCOMPARE(changes.isEmpty(), !pick);
    }
}

// Builds the QApplication and runs the slots in the order declared. The moc include below belongs
// to the Q_OBJECT class defined above.
QTEST_MAIN(ListsTest)
#include "test_lists.moc"
