#include "platform/DatePicker.h"

#include "platform/Application.h"
#include "platform/FlatStyle.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionComboBox>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

// The events through which the user changes a picker's date. A focus-out counts: it completes
// the digits the user typed.
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::FocusOut:
        return true;
    default:
        return false;
    }
}

} // namespace

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(u"yyyy-MM-dd"_s);
    setFrame(false);
    // Any date a declaration may hold, not only those from the calendar reform of 1752 on (the
    // toolkit's default floor): a stored date stays as stored. 0100-01-01 is the toolkit's floor;
    // an earlier date is held beside it (Date()).
    setMinimumDate(QDate(100, 1, 1));
    // The wheel scrolls the form around the picker; it neither focuses nor steps the date.
    setFocusPolicy(Qt::StrongFocus);
    SetDate(Now().date());
    connect(this, &QDateEdit::dateChanged, this, &DatePicker::onDateChanged);
}

void DatePicker::SetDate(const QDate& date)
{
    const QScopedValueRollback program(m_programDepth, m_programDepth + 1);
    m_held = date.isValid() && date < minimumDate() ? date : QDate();
    setDate(date);
}

// A change is the user's when it happens while the picker handles one of the user's input events,
// or while its calendar is shown (the calendar is a window of its own whose events the picker does
// not see; it sets the date on the user's arrows, clicks and Enter). Anything else is the
// program's: a setter called from outside an event of the picker, or from a handler of `changed`.
void DatePicker::onDateChanged()
{
    // Any date set other than by SetDate replaces a date held before the floor.
    if (m_programDepth == 0)
        m_held = QDate();
    if (m_programDepth > 0 || (m_userEvents == 0 && !calendarShown()))
        return;
    if (calendarShown())
        m_reportedWhileShown = true;
    const QScopedValueRollback program(m_programDepth, m_programDepth + 1);
    emit changed();
}

// A day picked in the calendar (clicked, or Enter on it) is the user's choice also when it is the
// day the picker already holds: the date does not change then, so no change reports it. A pick
// after the date has changed while the calendar was shown was reported by that change.
void DatePicker::onCalendarPicked(const QDate& picked)
{
    if (m_programDepth > 0 || m_reportedWhileShown || picked != date())
        return;
    m_held = QDate(); // the floor itself picked: the day shown is the choice
    m_reportedWhileShown = true;
    const QScopedValueRollback program(m_programDepth, m_programDepth + 1);
    emit changed();
}

// The calendar is built when it is first dropped down; its picks are watched from then on.
void DatePicker::watchCalendar()
{
    if (m_calendarWatched)
        return;
    QCalendarWidget* calendar = findChild<QCalendarWidget*>();
    if (!calendar)
        return;
    m_calendarWatched = true;
    // Connected after the popup's own connections: the popup has set the date when these run.
    connect(calendar, &QCalendarWidget::clicked, this, &DatePicker::onCalendarPicked);
    connect(calendar, &QCalendarWidget::activated, this, &DatePicker::onCalendarPicked);
    calendar->window()->installEventFilter(this);
    if (calendar->isVisible())
        m_reportedWhileShown = false;
}

bool DatePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isAncestorOf(findChild<QCalendarWidget*>()))
        m_reportedWhileShown = false; // a new showing: nothing picked in it yet
    return QDateEdit::eventFilter(watched, event);
}

void DatePicker::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

bool DatePicker::calendarShown() const
{
    // The calendar is built on its first showing (or when asked for); no calendar, none shown.
    // Looked up rather than asked for, so that a picker never opened does not build one.
    const QCalendarWidget* calendar = findChild<QCalendarWidget*>();
    return calendar && calendar->isVisible();
}

bool DatePicker::event(QEvent* event)
{
    if (!IsUserInput(event->type()))
        return QDateEdit::event(event);
    const QScopedValueRollback user(m_userEvents, m_userEvents + 1);
    const bool handled = QDateEdit::event(event);
    watchCalendar();
    return handled;
}

void DatePicker::paintEvent(QPaintEvent* event)
{
    QDateEdit::paintEvent(event);
    Flat::DrawBorder(this, Flat::kSilver);
}

void DatePicker::ShowCalendar()
{
    if (!calendarPopup() || isReadOnly() || !isEnabled())
        return;
    // The calendar opens on a press on the drop-down button only; the press is made where the
    // style puts that button, with the options the picker paints it with.
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = true;
    option.frame = hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect button =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    if (!button.isValid())
        return;
    const QPointF at = button.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(this, &press);
    watchCalendar();
}

void DatePicker::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool altArrow =
        mods == Qt::AltModifier && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up);
    if (altArrow || (event->key() == Qt::Key_F4 && mods == Qt::NoModifier)) {
        ShowCalendar();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

bool DatePicker::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

} // namespace Platform
