#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>

// The operating system under the storage unit: every call the program makes to it about files,
// processes and memory goes through these functions, with one implementation for each system
// (FileSystemPosix.cpp, FileSystemWin32.cpp; CMake builds the one of the target). Failures set
// errno to the C library's number (ENOENT, EEXIST, ENOSPC ...) on both, so that a caller decides
// the same way everywhere; the Windows one translates its own codes into those numbers. Paths are
// handed to Windows as wide strings, never through an 8-bit code page.
// A number POSIX has and the Windows C library lacks: a file replaced under the writer's hands.
#ifndef ESTALE
#define ESTALE 116
#endif

namespace Storage::System {

// An open file or folder: a descriptor on POSIX, a HANDLE on Windows.
using Handle = std::intptr_t;
inline constexpr Handle NoHandle = -1;

enum class Kind { Missing, Regular, Directory, Link, Fifo, CharDevice, BlockDevice, Socket, Other };

struct Status
{
    Kind kind = Kind::Missing;
    qint64 size = 0;
    unsigned permissions = 0; // the rwx bits of owner, group and others (0666 style)
    int error = 0;            // set when the status could not be read (ENOENT gives Kind::Missing)
};

// What stands at `path`: the link itself, or with `followLinks` what it points to.
Status StatusOf(const QString& path, bool followLinks);
Status StatusOf(Handle handle);

// Opens `path` for reading (following links) without ever waiting (a named pipe with no writer
// would block forever) and keeps it only if it is a regular file: otherwise NoHandle, with
// `status` saying what was found (or the error). Files are always binary.
Handle OpenRegularForReading(const QString& path, Status& status);
// Creates the new file `path` for writing with the permission bits `permissions` (through the
// creation mask): exclusively (EEXIST when anything, a link too, stands there), and held so that
// no cleaner of stale temporaries takes it while it is open.
Handle CreateExclusive(const QString& path, unsigned permissions);
// Opens the existing file `path` for writing in place, never through a link at the name.
Handle OpenForWritingInPlace(const QString& path);
// Makes the new folder `path` (false, EEXIST when taken) and holds it while `held` is open
// (`held` may stay NoHandle where the folder was made but could not be opened).
bool MakeHeldFolder(const QString& path, Handle& held);
bool Close(Handle handle);

// One read or write; -1 with errno on failure, 0 at the end of a read.
qint64 Read(Handle handle, char* data, qint64 count);
qint64 Write(Handle handle, const char* data, qint64 count);
bool Seek(Handle handle, qint64 offset);
bool Truncate(Handle handle, qint64 size);
// The file's content on the disk (not its times).
bool SyncData(Handle handle);
// Starts writing `count` bytes from `offset` to the disk without waiting; a hint only.
void StartWriteback(Handle handle, qint64 offset, qint64 count);
// The file will be read once from start to end.
void ReadSequentially(Handle handle);
// Copies up to `count` bytes from `from` to `to` inside the kernel: the bytes copied, 0 at the
// end, -1 with errno (ENOSYS, EXDEV, EINVAL ... where it cannot: then copy by reading and writing).
qint64 KernelCopy(Handle from, Handle to, qint64 count);
// Gives the open file the permission bits (where the system has such bits).
void SetPermissions(Handle handle, unsigned permissions);

// Whether the open file is the one named `path` (the link itself, or what it points to).
bool SameFile(Handle handle, const QString& path, bool followLinks);
// `path` with every link resolved, absolute, with '/' between names; empty with errno when it
// cannot be resolved (ENOENT: something on the way is missing).
QString ResolvedPath(const QString& path);
// How paths compare on this system.
Qt::CaseSensitivity PathCase();

// Renames `from` over `to`, replacing what stands at `to` (a link there is replaced, never
// followed). `from` must be closed: Windows does not rename an open file.
bool ReplaceName(const QString& from, const QString& to);
// Renames the folder `from` to `to` only if nothing stands at `to` (EEXIST otherwise). `held` is
// the folder's handle from MakeHeldFolder: where an open folder cannot be renamed it is closed
// first (and set to NoHandle).
bool TakeFolderName(Handle& held, const QString& from, const QString& to);
bool RemoveFile(const QString& path);
// Removes the files directly in the folder `path` (links as links), then the folder.
void RemoveFolderAndFiles(const QString& path);
// Syncs the folder's names to the disk; a file system with nothing to sync for a folder counts
// as synced. False with errno otherwise.
bool SyncFolder(const QString& path);

// Removes from `folder` the entries whose names `isStale` accepts and that nobody holds (see
// CreateExclusive and MakeHeldFolder): a file, or a folder holding only files (which go with it).
// Links under such names are left alone. Returns how many entries were removed.
int RemoveUnheld(const QString& folder, const std::function<bool(QStringView name)>& isStale);

// Locking a file that others may still read: never keeps a reader of it out (on Windows, where
// locks are mandatory, the locked byte lies far past any content).
enum class Lock { Taken, Busy, Unsupported };
Lock TryLock(Handle handle);

// This process's number, and whether a process of that number runs.
qint64 ProcessId();
bool ProcessRuns(qint64 pid);

// The longest name an entry of `directory` may have, counted as NameLength counts.
int MaxNameLength(const QString& directory);
// How long a name is for the file system: bytes of the file name encoding on POSIX, UTF-16 code
// units on Windows.
qsizetype NameLength(QStringView name);

// A path for std::filesystem, and back.
std::filesystem::path NativePath(const QString& path);
QString FromNativePath(const std::filesystem::path& path);

// A path to the existing file `path` that a library opening files by an 8-bit name can open: on
// Windows (where such a name is in the ANSI code page) the path itself where the code page holds
// its characters, its short form otherwise; the path itself elsewhere.
QString NarrowablePath(const QString& path);

// The system's text for an errno number ("No such file or directory").
QString ErrorText(int error);

// Hands the memory freed after a large piece of work back to the system: the C library keeps
// freed pages for reuse otherwise.
void ReturnFreedMemory();

} // namespace Storage::System
