#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace Platform {

// The mouse wheel of a data-entry window scrolls its form body and does nothing else. Every
// wheel event aimed at a widget of the window is taken before the widget sees it, wherever the
// pointer is: over an input (no list steps, no date changes, nothing takes the focus), over the
// body's scroll bar, over the toolbar or the title band. While the focus is inside `body`, each
// whole notch calls `notch` with +1 (away from the user: up) or -1 (towards the user: down);
// fine-grained wheels count once their fractions add up to a notch. The window's popups (a list's
// drop-down, a calendar) are windows of their own and keep their wheel.
//
// The controls must not take the focus from the wheel (Qt gives it before any filter runs): the
// platform's controls all have a focus policy without Qt::WheelFocus.
class WheelScroll : public QObject
{
public:
    WheelScroll(QWidget* window, QWidget* body, std::function<void(int direction)> notch);
    ~WheelScroll() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_body;
    std::function<void(int)> m_notch;
    int m_pending = 0; // eighths of a degree not yet a whole notch
};

} // namespace Platform
