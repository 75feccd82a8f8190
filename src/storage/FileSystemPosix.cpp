/*
 * Carries out the storage unit's file, folder, lock and process calls with Linux and POSIX system
 * calls, keeping no state of its own between calls. Paths go through one encoding step before they
 * reach the kernel, and a handle is simply the descriptor number. Failures are mostly reported by
 * the return value with errno left for the caller, so errno has to be read before another call can
 * change it. Files and folders made here are locked with flock when created, and the cleanup of
 * stale temporaries tries that same lock before it removes anything, so the two sides must keep
 * using the same kind of lock.
 */
#include "storage/FileSystem.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Storage::System {

namespace {

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

int Fd(Handle handle)
{
    return int(handle);
}

// The mask strips the permission bits and leaves the type: 0100644 becomes 0100000, which is
// S_IFREG.
Kind KindOfMode(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return Kind::Regular;
    case S_IFDIR:
        return Kind::Directory;
    case S_IFLNK:
        return Kind::Link;
    case S_IFIFO:
        return Kind::Fifo;
    case S_IFCHR:
        return Kind::CharDevice;
    case S_IFBLK:
        return Kind::BlockDevice;
    case S_IFSOCK:
        return Kind::Socket;
    default:
        return Kind::Other;
    }
}

// Must run directly after the stat call whose result it gets, because it reads errno. The
// structure is passed by reference, so its content is read only after the call has filled it.
Status FromStat(int result, const struct stat& status)
{
    Status out;
    if (result != 0) {
        out.error = errno;
        // ENOTDIR also means that nothing stands there: for "a/b" where "a" is a regular file. The
        // error number stays set beside Kind::Missing, so a caller testing only `error` sees a
        // failure.
        out.kind = out.error == ENOENT || out.error == ENOTDIR ? Kind::Missing : Kind::Other;
        return out;
    }
    out.kind = KindOfMode(status.st_mode);
    out.size = qint64(status.st_size);
    // The mask keeps setuid, setgid and sticky as well as the rwx bits: a mode of 0104755 gives
    // 04755.
    out.permissions = unsigned(status.st_mode & 07777);
    return out;
}

// Removes the files and links directly inside the temporary folder open as `fd`; false when it
// holds a folder (then it is not one of this program's and stays).
bool EmptyTemporaryFolder(int fd)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so it gets a
    // duplicate; `fd` stays open for the calls below and for the caller, whose lock hangs on it.
    const int listing = ::dup(fd);
    if (listing < 0)
        return false;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return false;
    }
    bool onlyFiles = true;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // The status is taken without following links, so a link to a folder counts as a link and
        // is unlinked, and its target is not touched. An entry that cannot be examined is skipped;
        // if it is still there, the caller's removal of the folder fails.
        struct stat status{};
        if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(status.st_mode)) {
            onlyFiles = false;
            continue;
        }
        (void)::unlinkat(fd, name, 0);
    }
    ::closedir(dir);
    return onlyFiles;
}

} // namespace

Status StatusOf(const QString& path, bool followLinks)
{
    struct stat status{};
    const int result =
        followLinks ? ::stat(Native(path).constData(), &status) : ::lstat(Native(path).constData(), &status);
    return FromStat(result, status);
}

Status StatusOf(Handle handle)
{
    struct stat status{};
    return FromStat(::fstat(Fd(handle), &status), status);
}

Handle OpenRegularForReading(const QString& path, Status& status)
{
    status = {};
    // O_NONBLOCK: opening a named pipe with no writer would otherwise wait for one forever.
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        status.error = errno;
        return NoHandle;
    }
    status = StatusOf(fd);
    if (status.error != 0 || status.kind != Kind::Regular) {
        // Saved because close may change errno. For something that opened but is not a regular
        // file this is 0, so the caller has to look at `status.kind` for the reason.
        const int error = status.error;
        ::close(fd);
        errno = error;
        return NoHandle;
    }
    // A regular file never blocks; reads go on as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

Handle CreateExclusive(const QString& path, unsigned permissions)
{
    // The creation mask narrows the permissions: 0666 under a mask of 022 makes a 0644 file.
    const int fd =
        ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(permissions));
    if (fd < 0)
        return NoHandle;
    // Held while the file is being written: a cleaner never takes a temporary in use.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

Handle OpenForWritingInPlace(const QString& path)
{
    // Without O_CREAT and O_TRUNC a missing file is an error and the old content stays until it is
    // overwritten or truncated. With O_NONBLOCK, a pipe that has no reader fails at once instead
    // of waiting.
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    return fd < 0 ? NoHandle : fd;
}

bool MakeHeldFolder(const QString& path, Handle& held)
{
    // Reset first, so that a failure cannot leave an earlier handle in the caller's variable.
    held = NoHandle;
    if (::mkdir(Native(path).constData(), 0777) != 0)
        return false;
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        held = fd;
    }
    return true;
}

bool Close(Handle handle)
{
    if (handle < 0)
        return true;
    // Linux has already released the descriptor when close reports EINTR. Trying again could close
    // a descriptor that another thread has just been given, so this counts as closed.
    return ::close(Fd(handle)) == 0 || errno == EINTR;
}

qint64 Read(Handle handle, char* data, qint64 count)
{
    return qint64(::read(Fd(handle), data, size_t(count)));
}

// May write fewer bytes than asked and does not retry on EINTR; the caller has to loop over the
// rest.
qint64 Write(Handle handle, const char* data, qint64 count)
{
    return qint64(::write(Fd(handle), data, size_t(count)));
}

bool Seek(Handle handle, qint64 offset)
{
    return ::lseek(Fd(handle), off_t(offset), SEEK_SET) == off_t(offset);
}

bool Truncate(Handle handle, qint64 size)
{
    return ::ftruncate(Fd(handle), off_t(size)) == 0;
}

bool SyncData(Handle handle)
{
    // fdatasync also writes the metadata needed to read the content back, such as a changed size.
    // Only an interrupted call is repeated; other errors go to the caller in errno.
    while (::fdatasync(Fd(handle)) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void StartWriteback(Handle handle, qint64 offset, qint64 count)
{
    // Only a start: it neither waits nor promises anything, and whatever it fails to do the sync
    // does (and reports).
    (void)::sync_file_range(Fd(handle), off_t(offset), off_t(count), SYNC_FILE_RANGE_WRITE);
}

void ReadSequentially(Handle handle)
{
    (void)::posix_fadvise(Fd(handle), 0, 0, POSIX_FADV_SEQUENTIAL);
}

qint64 KernelCopy(Handle from, Handle to, qint64 count)
{
    // The null offsets make the kernel use and advance both descriptors' own positions, so
    // repeated calls continue where the last one ended, and so does a switch to plain reading and
    // writing.
    return qint64(::copy_file_range(Fd(from), nullptr, Fd(to), nullptr, size_t(count), 0));
}

void SetPermissions(Handle handle, unsigned permissions)
{
    (void)::fchmod(Fd(handle), mode_t(permissions & 07777));
}

bool SameFile(Handle handle, const QString& path, bool followLinks)
{
    struct stat held{};
    struct stat named{};
    const int result =
        followLinks ? ::stat(Native(path).constData(), &named) : ::lstat(Native(path).constData(), &named);
    // An inode number is unique only within one file system, so the device has to match too. If
    // either status cannot be read, the answer is false.
    return ::fstat(Fd(handle), &held) == 0 && result == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

QString ResolvedPath(const QString& path)
{
    // Given a null buffer, realpath allocates the result with malloc, so it has to be released
    // with free.
    char* resolved = ::realpath(Native(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

Qt::CaseSensitivity PathCase()
{
    return Qt::CaseSensitive;
}

bool ReplaceName(const QString& from, const QString& to)
{
    return ::rename(Native(from).constData(), Native(to).constData()) == 0;
}

// The handle is not needed here, since an open folder can be renamed; it stays open and keeps its
// lock under the new name.
bool TakeFolderName(Handle&, const QString& from, const QString& to)
{
    const QByteArray source = Native(from);
    const QByteArray target = Native(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these errors mean that the exclusive rename is not available. Others, such as EEXIST,
    // are the final answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // A file system without an exclusive rename: the name is taken by making an empty folder of
    // it, which the rename then replaces.
    if (::mkdir(target.constData(), 0777) != 0)
        return false;
    if (::rename(source.constData(), target.constData()) == 0)
        return true;
    // Kept because the rmdir below may overwrite errno. That rmdir takes back the placeholder and
    // does nothing to a folder that has gained content.
    const int error = errno;
    (void)::rmdir(target.constData());
    // Another folder there, not empty: that name is taken.
    errno = error == ENOTEMPTY ? EEXIST : error;
    return false;
}

bool RemoveFile(const QString& path)
{
    return ::unlink(Native(path).constData()) == 0;
}

void RemoveFolderAndFiles(const QString& path)
{
    // unlinkat without AT_REMOVEDIR does not remove subfolders, so a folder that holds one stays,
    // as the final rmdir then fails. Nothing is reported to the caller.
    if (DIR* dir = ::opendir(Native(path).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
        ::closedir(dir);
    }
    (void)::rmdir(Native(path).constData());
}

bool SyncFolder(const QString& path)
{
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = 0;
    if (fd < 0) {
        error = errno;
    } else {
        while (::fsync(fd) != 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        ::close(fd);
    }
    // Some file systems have nothing to sync for a folder and say so.
    if (error == 0 || error == EINVAL || error == EROFS || error == ENOTSUP)
        return true;
    errno = error;
    return false;
}

int RemoveUnheld(const QString& folder, const std::function<bool(QStringView name)>& isStale)
{
    const QByteArray native = Native(folder);
    const int dirFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    const int listing = ::dup(dirFd);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        ::close(dirFd);
        return 0;
    }
    // Names are collected before anything is removed, because changing a folder while readdir
    // walks it can make entries appear or not unpredictably. The raw bytes are copied, since
    // readdir may reuse its buffer and a decoded name might not encode back to the same bytes.
    QList<QByteArray> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        if (isStale(QFile::decodeName(entry->d_name)))
            candidates << QByteArray(entry->d_name);
    }
    ::closedir(dir);

    int removed = 0;
    for (const QByteArray& name : std::as_const(candidates)) {
        const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue; // a link under such a name, or gone meanwhile: left alone
        struct stat status{};
        // Whoever holds the lock is still writing it (a program on another machine, whose process
        // numbers are not this one's).
        if (::fstat(fd, &status) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        // The lock taken above is still held during the removal and goes with the close at the end
        // of the pass. Things other than files and folders are left in place.
        if (S_ISREG(status.st_mode)) {
            if (::unlinkat(dirFd, name.constData(), 0) == 0)
                ++removed;
        } else if (S_ISDIR(status.st_mode)) {
            if (EmptyTemporaryFolder(fd) && ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0)
                ++removed;
        }
        ::close(fd);
    }
    ::close(dirFd);
    return removed;
}

Lock TryLock(Handle handle)
{
    if (::flock(Fd(handle), LOCK_EX | LOCK_NB) == 0)
        return Lock::Taken;
    // An interrupted attempt counts as busy, the cautious answer. Other errors are taken to mean
    // that locking does not work here.
    return errno == EWOULDBLOCK || errno == EINTR ? Lock::Busy : Lock::Unsupported;
}

qint64 ProcessId()
{
    return qint64(::getpid());
}

bool ProcessRuns(qint64 pid)
{
    // To kill, 0 and negative numbers mean process groups, and a number beyond int would be
    // narrowed to a different process: 4294967297 would become 1.
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // Signal 0 delivers nothing and only checks that the process exists. EPERM means that it
    // exists but belongs to someone else.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// With NAME_MAX at 255, a limit of 143 gives 143, while 1000 or a failed query (-1) gives 255.
int MaxNameLength(const QString& directory)
{
    const long limit = ::pathconf(Native(directory).constData(), _PC_NAME_MAX);
    // A file system that answers a larger limit still meets programs that cannot read such names.
    return limit > 0 && limit < NAME_MAX ? int(limit) : NAME_MAX;
}

qsizetype NameLength(QStringView name)
{
    // Counts encoded bytes, not characters: in UTF-8 "文" counts as 3.
    return QFile::encodeName(name.toString()).size();
}

std::filesystem::path NativePath(const QString& path)
{
    return std::filesystem::path(Native(path).toStdString());
}

QString FromNativePath(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

QString NarrowablePath(const QString& path)
{
    return path;
}

QString ErrorText(int error)
{
    return qt_error_string(error);
}

void ReturnFreedMemory()
{
#ifdef __GLIBC__
    // The argument 0 asks for no spare room to be kept at the top of the heap. With other C
    // libraries this function does nothing.
    malloc_trim(0);
#endif
}

} // namespace Storage::System
