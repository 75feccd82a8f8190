#include "platform/TaskProgress.h"

#include "platform/Dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace Platform {

// Holds back the input of one window while a task runs. The filter sits on the window's own
// window-system window, where the display's keys, clicks, wheel turns, drops and the close request
// arrive before they reach any of its widgets, and on each of its widgets, to which an input
// method's text, and events sent by the program itself, go directly. The other windows, the
// progress window among them, are not touched; once the modal progress window shows, Qt holds the
// window's input back as well.
class ProgressWait::InputGuard final : public QObject
{
public:
    explicit InputGuard(QWidget* window)
    {
        if (!window)
            return;
        QWidget* top = window->window();
        if (QWindow* handle = top->windowHandle())
            m_watched.append(handle);
        m_watched.append(top);
        for (QWidget* widget : top->findChildren<QWidget*>()) {
            if (widget->window() == top) // a child window of its own (a popup) is not this window
                m_watched.append(widget);
        }
        for (const QPointer<QObject>& watched : std::as_const(m_watched))
            watched->installEventFilter(this);
    }
    ~InputGuard() override
    {
        for (const QPointer<QObject>& watched : std::as_const(m_watched)) {
            if (watched)
                watched->removeEventFilter(this);
        }
    }
    InputGuard(const InputGuard&) = delete;
    InputGuard& operator=(const InputGuard&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
            // Hovering repaints and changes nothing; a drag does.
            return static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::Close:
            event->ignore(); // a close request refused stays refused
            return true;
        default:
            return false;
        }
    }

private:
    QList<QPointer<QObject>> m_watched;
};

ProgressWait::ProgressWait(QWidget* window, const ProgressView& view, Tasks::Progress& progress)
    : m_view(view), m_progress(progress), m_guard(std::make_unique<InputGuard>(window))
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_since.start();
}

ProgressWait::~ProgressWait()
{
    if (m_dialog)
        m_dialog->close();
    m_dialog.reset();
    m_guard.reset();
    QApplication::restoreOverrideCursor();
}

void ProgressWait::poll(bool finished)
{
    if (finished || m_since.elapsed() < m_view.showAfterMs)
        return;
    const WorkState state =
        m_view.state ? m_view.state() : WorkState{QString(), m_progress.done(), m_progress.total()};
    if (!m_dialog) {
        // The window shows at once: the task has taken longer than the wait already.
        m_dialog = Dialogs().openProgress(m_view.caption, state.label, state.total, 0);
    } else {
        m_dialog->setLabel(state.label);
    }
    if (!m_dialog->setProgress(state.done, state.total) && !m_canceled) {
        m_canceled = true;
        m_progress.cancel();
        if (m_view.onCancel)
            m_view.onCancel();
    }
}

void ProgressWait::ended()
{
    // A task that ended between two polls is shown as it ended (all read, all copied) before the
    // window closes, not as the last poll happened to find it.
    if (!m_dialog || m_canceled || !m_view.state)
        return;
    const WorkState state = m_view.state();
    m_dialog->setLabel(state.label);
    (void)m_dialog->setProgress(state.done, state.total);
}

} // namespace Platform
