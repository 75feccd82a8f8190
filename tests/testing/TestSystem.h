#pragma once

#include <QFile>
#include <QString>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

// What the tests ask of the system they run on, where POSIX and Windows differ.
namespace TestSystem {

// Named pipes in the file system (a reader that would block forever): POSIX only. Windows' named
// pipes live in a namespace of their own (\\.\pipe\), never at a path among the user's files.
#ifdef Q_OS_WIN
inline constexpr bool HasFifos = false;
#else
inline constexpr bool HasFifos = true;
#endif

inline bool MakeFifo(const QString& path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return false;
#else
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
#endif
}

// Whether the permission bits a test sets on its folders bind this process. The superuser passes
// them on POSIX; on Windows the bits Qt sets are only the read-only attribute, which folders do
// not honour.
inline bool PermissionBitsBind()
{
#ifdef Q_OS_WIN
    return false;
#else
    return ::geteuid() != 0;
#endif
}

} // namespace TestSystem
