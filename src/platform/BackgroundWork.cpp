#include "platform/BackgroundWork.h"

#include "platform/Dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QWidget>

#include <exception>
#include <memory>

namespace Platform {

namespace {

std::function<void(qint64)> g_probe;

// Swallows every input event while the step runs, except those for the progress window (the one
// modal window then open), whose "取消" must still be pressed.
class InputGuard final : public QObject
{
public:
    InputGuard() { qApp->installEventFilter(this); }
    ~InputGuard() override { qApp->removeEventFilter(this); }
    InputGuard(const InputGuard&) = delete;
    InputGuard& operator=(const InputGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
            // Hovering repaints and changes nothing; a drag does.
            if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
                return false;
            // A move with a button held is treated like the press itself.
            [[fallthrough]];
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
            return !forProgressWindow(watched);
        default:
            return false;
        }
    }

private:
    static bool forProgressWindow(QObject* watched)
    {
        QWidget* modal = QApplication::activeModalWidget();
        // With no modal window open, every event type listed above is swallowed.
        if (!modal)
            return false;
        // Window-system input reaches the QWindow before its widget, so the handle must pass too,
        // or "取消" would never see the click.
        if (watched == modal || watched == static_cast<QObject*>(modal->windowHandle()))
            return true;
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && widget->window() == modal;
    }
};

} // namespace

void SetResponsivenessProbeForTesting(std::function<void(qint64 gapMs)> probe)
{
    g_probe = std::move(probe);
}

void RunInBackground(const BackgroundWork& work)
{
    std::exception_ptr failure;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
        try {
            work.work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);

    const InputGuard guard;
    QApplication::setOverrideCursor(Qt::BusyCursor);

    std::unique_ptr<ProgressDialog> progress;
    bool cancelled = false;
    QTimer poll;
    poll.setInterval(work.pollMs);
    const auto update = [&] {
        if (thread->isFinished())
            return;
        const WorkState state = work.poll ? work.poll() : WorkState{};
        if (!progress) {
            // The window shows at once: the step has taken longer than the wait already.
            progress = Dialogs().openProgress(work.caption, state.label, state.total, 0);
        } else {
            progress->setLabel(state.label);
        }
        if (!progress->setProgress(state.done, state.total) && !cancelled) {
            cancelled = true;
            if (work.cancel)
                work.cancel();
        }
    };
    QObject::connect(&poll, &QTimer::timeout, &loop, update);
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, &loop, [&] {
        poll.start();
        update();
    });

    QTimer probe;
    QElapsedTimer sinceProbe;
    if (g_probe) {
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
            g_probe(sinceProbe.elapsed());
            sinceProbe.restart(); // what the probe itself does is not the window's time
        });
        sinceProbe.start();
        probe.start();
    }

    start.start(work.showAfterMs);
    thread->start();
    loop.exec(QEventLoop::AllEvents);
    thread->wait();
    poll.stop();
    probe.stop();
    // A step that ended between two polls is shown as it ended (all read, all copied) before the
    // window closes, not as the last poll happened to find it.
    if (progress && !cancelled && work.poll) {
        const WorkState state = work.poll();
        progress->setLabel(state.label);
        (void)progress->setProgress(state.done, state.total);
    }
    if (progress)
        progress->close();
    progress.reset();
    QApplication::restoreOverrideCursor();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace Platform
