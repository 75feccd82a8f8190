#include "tasks/Tasks.h"

#include <QThread>

#include <algorithm>

namespace Tasks {

QThreadPool& Pool()
{
    // Destroyed at the end of the process, after waiting for the tasks still running (a draft being
    // written reaches the disk).
    static QThreadPool pool;
    static const bool configured = [] {
        // Far more than the cores: a task that waits for others must never keep them from starting.
        pool.setMaxThreadCount(std::max(4 * QThread::idealThreadCount(), 64));
        pool.setExpiryTimeout(30'000);
        return true;
    }();
    (void)configured;
    return pool;
}

} // namespace Tasks
