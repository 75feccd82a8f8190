#pragma once

#include "tasks/Tasks.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

// A command of a window that waits for a task (Tasks::Start): the window's thread runs a local event
// loop meanwhile, so every window repaints and answers the window system, but the command's window
// takes no input (keys, mouse, wheel, closing) until the task has ended, so that nothing the task
// works from can change under it; the application's other windows keep theirs. Once the task has
// taken `showAfterMs`, a modal progress window opens through the dialog seam, showing what `state`
// reports, and its "取消" cancels the task (Tasks::Progress::cancel, then `onCancel`); it shows the
// task's final state and closes by itself when the task ends. What the work threw is thrown again
// on the window's thread once the progress window has closed.
namespace Platform {

class ProgressDialog;

struct WorkState
{
    QString label;
    qint64 done = 0;
    qint64 total = 0;
};

struct ProgressView
{
    QString caption;
    int showAfterMs = 500;
    int pollMs = 50;                  // how often the progress is brought up to date
    std::function<WorkState()> state; // on the window's thread, while the progress shows
    std::function<void()> onCancel;   // on the window's thread, after the task is canceled
};

// What the wait does on the window's thread besides the loop: the window's input held back, the
// progress window opened, kept up to date and closed. One per wait.
class ProgressWait
{
public:
    ProgressWait(QWidget* window, const ProgressView& view, Tasks::Progress& progress);
    ~ProgressWait(); // the progress window closed, the window's input given back
    ProgressWait(const ProgressWait&) = delete;
    ProgressWait& operator=(const ProgressWait&) = delete;

    void poll(bool finished); // every pollMs, and once at the start
    void ended();             // the task has ended: its final state, unless canceled

private:
    class InputGuard;
    const ProgressView& m_view;
    Tasks::Progress& m_progress;
    std::unique_ptr<InputGuard> m_guard;
    std::unique_ptr<ProgressDialog> m_dialog;
    QElapsedTimer m_since;
    bool m_canceled = false;
};

template <typename T> T WaitWithProgress(Tasks::Task<T> task, QWidget* window, const ProgressView& view)
{
    {
        ProgressWait wait(window, view, *task.progress);
        wait.poll(task.isFinished());
        Tasks::WaitFor(task.future, view.pollMs, [&] { wait.poll(task.isFinished()); });
        wait.ended();
    }
    return Tasks::Take(std::move(task.future));
}

} // namespace Platform
