#pragma once

#include <QDate>
#include <QDateEdit>

namespace Platform {

// A drop-down date picker (date only, calendar drop-down).
//
// `changed` is signalled for the user's changes only: a step by the keys or the context menu, a
// digit typed into the year, month or day, a day picked in the calendar (also the day it already
// holds: a choice counts, changed or not). The wheel changes nothing (see WheelScroll). A date
// the program gives is silent whichever setter it goes through (SetDate, setDate, setDateTime,
// stepBy, stepUp, stepDown, a range that moves the date), and so is a date that a handler of
// `changed` gives. QDateEdit::dateChanged still reports every change, the program's included.
class DatePicker : public QDateEdit
{
    Q_OBJECT

public:
    explicit DatePicker(QWidget* parent = nullptr);
    // The date the picker holds. A date before the toolkit's floor (0100-01-01) that the program
    // gave stays the picker's date, though the picker shows the floor, until the user changes it
    // or the program gives another: a stored date of any year from 1 on is saved as stored.
    QDate Date() const { return m_held.isValid() ? m_held : date(); }
    void SetDate(const QDate& date);

    // Drops the calendar down, as a click on the drop-down button does; the user picks a date there
    // with the arrow keys and Enter, or leaves it with Escape.
    void ShowCalendar();

Q_SIGNALS:
    void changed();

protected:
    // The user's input events to the picker are where the user's changes come from.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Alt+Down, Alt+Up and F4 drop the calendar down instead of stepping the date.
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab move to the next or previous control, not between the year, month and day.
    bool focusNextPrevChild(bool next) override;
    void wheelEvent(QWheelEvent* event) override; // ignored: the form around the picker scrolls
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onDateChanged();
    void onCalendarPicked(const QDate& picked);
    void watchCalendar();
    bool calendarShown() const;
    int m_userEvents = 0;   // depth of the user's input events being handled by the picker
    int m_programDepth = 0; // inside SetDate or a handler of `changed`: the program's doing
    bool m_calendarWatched = false;
    bool m_reportedWhileShown = false; // a change was signalled since the calendar was shown
    QDate m_held; // a date given by SetDate that is before the floor, or none
};

} // namespace Platform
