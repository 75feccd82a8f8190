#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#endif

// A limit on the size of every file this process writes while the object lives, as if the disk
// refused larger files: a write past it fails (EFBIG, as on a full disk) instead of raising SIGXFSZ.
// POSIX only: Windows has no such limit for one process (Available() says so, and the object does
// nothing there), so a test of a full disk skips itself on Windows.
class FileSizeLimit
{
public:
#ifdef Q_OS_WIN
    static constexpr bool Available() { return false; }
    explicit FileSizeLimit(qint64) {}
#else
    static constexpr bool Available() { return true; }
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
#endif
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

#ifndef Q_OS_WIN
private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
#endif
};

// The reason a test gives for skipping itself where Available() is false.
#define QUORVEL_FILE_SIZE_LIMIT_SKIP "Windows has no file-size limit for one process to make the disk refuse a write"
