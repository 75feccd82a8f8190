#pragma once

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// Work off the calling thread, one way for the whole program: a function run on the program's pool,
// its future, and how far it has come and whether it is asked to stop. Whoever must have the result
// before going on (a command of the window) waits in a local event loop, so that its thread goes on
// answering timers, queued calls and the display meanwhile; a thread without a window may simply
// block. An exception thrown by the work is kept in the future and thrown again to the one who takes
// the result, on that one's thread: it never crosses an event loop.
namespace Tasks {

// What a task and the one waiting for it share. Atomics: either side reads and writes them at any
// time, without a lock and without waiting for the other.
class Progress
{
public:
    void setTotal(qint64 total) { m_total.store(total, std::memory_order_relaxed); }
    void setDone(qint64 done) { m_done.store(done, std::memory_order_relaxed); }
    qint64 total() const { return m_total.load(std::memory_order_relaxed); }
    qint64 done() const { return m_done.load(std::memory_order_relaxed); }
    // Asks the work to stop; the work looks at canceled() where it can stop cleanly.
    void cancel() { m_canceled.store(true); }
    bool canceled() const { return m_canceled.load(); }

private:
    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_done{0};
    std::atomic<bool> m_canceled{false};
};

// The pool every task runs on. Tasks wait for one another (the table's writer for its readers, a
// save for its copies), so the pool never makes a task wait for a free thread: it grows as far as
// tasks are started at once, and an idle thread ends after a while.
QThreadPool& Pool();

template <typename T> struct Task
{
    QFuture<T> future;
    std::shared_ptr<Progress> progress;

    bool isFinished() const { return future.isFinished(); }
    void cancel() const { progress->cancel(); }
};

// Runs `work` on the pool: `work(Progress&)` when it takes the task's progress, else `work()`.
template <typename Work> auto Start(Work work)
{
    auto progress = std::make_shared<Progress>();
    if constexpr (std::is_invocable_v<Work&, Progress&>) {
        using Result = std::invoke_result_t<Work&, Progress&>;
        // The progress is held by the work as well, so that it outlives a caller that lets go early.
        QFuture<Result> future = QtConcurrent::run(
            &Pool(), [work = std::move(work), progress]() mutable { return work(*progress); });
        return Task<Result>{std::move(future), std::move(progress)};
    } else {
        using Result = std::invoke_result_t<Work&>;
        QFuture<Result> future = QtConcurrent::run(&Pool(), std::move(work));
        return Task<Result>{std::move(future), std::move(progress)};
    }
}

// The result of a finished (or a blocking wait for an unfinished) future; what the work threw is
// thrown again here as it was thrown, not wrapped.
template <typename T> T Take(QFuture<T> future)
{
    try {
        if constexpr (std::is_void_v<T>)
            future.waitForFinished();
        else
            return future.takeResult();
    } catch (const QUnhandledException& unhandled) {
        if (unhandled.exception())
            std::rethrow_exception(unhandled.exception());
        throw;
    }
}

// Waits until `future` has finished, in a local event loop of the calling thread; `tick`, when
// given, runs on this thread every `tickMs` while it waits.
template <typename T>
void WaitFor(const QFuture<T>& future, int tickMs = 0, const std::function<void()>& tick = {})
{
    if (future.isFinished())
        return;
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer ticks;
    if (tick) {
        ticks.setInterval(tickMs);
        QObject::connect(&ticks, &QTimer::timeout, &loop, tick);
        ticks.start();
    }
    // The watcher reports a future that finishes from here on, and one finished already.
    watcher.setFuture(future);
    loop.exec(QEventLoop::AllEvents);
}

// WaitFor, then the result as Take gives it.
template <typename T> T Wait(QFuture<T> future, int tickMs = 0, const std::function<void()>& tick = {})
{
    WaitFor(future, tickMs, tick);
    return Take(std::move(future));
}

} // namespace Tasks
