#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

// Shared by the storage tests: file bytes, special files made in the test's own folder, inodes.
namespace StorageTesting {

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

inline bool makeLink(const QString& target, const QString& link)
{
    return QFile::link(target, link);
}

// The inode of a file: the same after an append in place, another after a replacement.
inline ino_t inodeOf(const QString& path)
{
    struct stat status{};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// Sets up a special file of `kind` at `path`: "fifo", "device" (a link to /dev/zero), "folder",
// "fifo link" (a link to a FIFO beside it). False when it cannot be made.
bool makeSpecial(const QString& kind, const QString& path);

} // namespace StorageTesting
