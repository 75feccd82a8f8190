#pragma once

#include <QString>

#include <functional>

// A long step of a command (copying large files, writing to slow media) run on a thread of its
// own, while the window's thread goes on answering the display: the windows repaint and answer the
// window system, but take no input (keys, mouse, wheel, closing) until the step has ended, so that
// nothing the step works from can change under it. Once the step has taken `showAfterMs`, a modal
// progress window opens through the dialog seam, showing what `poll` reports, and its "取消" calls
// `cancel`; it closes by itself when the step ends. The call returns when the step has ended; an
// exception thrown by the step is thrown again here, on the window's thread.
namespace Platform {

struct WorkState
{
    QString label;
    qint64 done = 0;
    qint64 total = 0;
};

struct BackgroundWork
{
    QString caption;
    int showAfterMs = 500;
    int pollMs = 50;                    // how often the progress is brought up to date
    std::function<void()> work;         // runs on the thread of its own
    std::function<WorkState()> poll;    // on the window's thread, while the progress shows
    std::function<void()> cancel;       // on the window's thread, when the user presses "取消"
};

void RunInBackground(const BackgroundWork& work);

// For tests: called on the window's thread every time it has answered the display during a
// step, with the milliseconds since the call before ended (the longest gap tells how long the windows
// could not repaint). Empty: none.
void SetResponsivenessProbeForTesting(std::function<void(qint64 gapMs)> probe);

} // namespace Platform
