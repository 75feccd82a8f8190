#include "platform/WheelScroll.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <utility>

namespace Platform {

namespace {

// One notch of an ordinary mouse wheel, in eighths of a degree.
constexpr int Notch = 120;

} // namespace

WheelScroll::WheelScroll(QWidget* window, QWidget* body, std::function<void(int)> notch)
    : QObject(window), m_window(window), m_body(body), m_notch(std::move(notch))
{
    // Seen by the application, so that controls created later (attachment rows) are covered too.
    qApp->installEventFilter(this);
}

WheelScroll::~WheelScroll()
{
    qApp->removeEventFilter(this);
}

bool WheelScroll::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel || !watched->isWidgetType() || !m_window)
        return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target->window() != m_window)
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    wheel->accept();
    const QWidget* focus = QApplication::focusWidget();
    if (!m_body || !focus || !(focus == m_body || m_body->isAncestorOf(focus)))
        return true;
    m_pending += wheel->angleDelta().y();
    while (m_pending <= -Notch) {
        m_pending += Notch;
        m_notch(-1);
    }
    while (m_pending >= Notch) {
        m_pending -= Notch;
        m_notch(+1);
    }
    return true;
}

} // namespace Platform
