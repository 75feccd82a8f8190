#include "storage/DurableFile.h"

#include "storage/SafeRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Storage {

namespace {

std::atomic<quint64> g_sequence{0};
std::atomic<qint64> g_faultBudget{-1};
std::atomic<int> g_faultError{ENOSPC};
std::atomic<qint64> g_pace{0};
std::atomic<int> g_syncDelayMs{0};

// The paced medium is one for all copies: copies that run at the same time share its pace. The
// time by which it has delivered every byte asked of it so far.
QMutex g_paceLock;
std::chrono::steady_clock::time_point g_paceDue;

// When the paced medium will have delivered `count` more bytes.
std::chrono::steady_clock::time_point PacedDelivery(qint64 count, qint64 pace)
{
    const QMutexLocker lock(&g_paceLock);
    const auto now = std::chrono::steady_clock::now();
    // A medium that was left idle starts again from now; a reader that comes back a little
    // late (it was writing what it read) finds it still streaming.
    if (g_paceDue < now - std::chrono::milliseconds(100))
        g_paceDue = now;
    g_paceDue += std::chrono::microseconds(count * 1000000 / pace);
    return g_paceDue;
}

// Pieces of a copy: large enough that the kernel copies at full speed, small enough that a
// cancel is seen within a fraction of a second even on slow media.
constexpr size_t KernelPiece = size_t(8) * 1024 * 1024;
constexpr qsizetype BufferPiece = 1024 * 1024;
// How much a durable write gathers before it starts writing it to the disk.
constexpr qint64 WritebackPiece = 256 * 1024;

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// How many of `wanted` bytes the injected fault still lets through; all when there is none.
qint64 FaultAllowance(qint64 wanted)
{
    qint64 budget = g_faultBudget.load();
    while (budget >= 0) {
        const qint64 allowed = std::min(budget, wanted);
        if (g_faultBudget.compare_exchange_weak(budget, budget - allowed))
            return allowed;
    }
    return wanted;
}

bool FaultActive()
{
    return g_faultBudget.load() >= 0;
}

} // namespace

bool WriteAll(int fd, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qint64 left = bytes.size();
    while (left > 0) {
        const qint64 allowed = FaultAllowance(left);
        if (allowed == 0) {
            errno = g_faultError.load();
            return false;
        }
        const ssize_t written = ::write(fd, data, size_t(allowed));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

void SetSyncDelayForTesting(int milliseconds)
{
    g_syncDelayMs = std::max(0, milliseconds);
}

void SetWriteFaultForTesting(qint64 bytes, int error)
{
    g_faultError = error;
    g_faultBudget = bytes < 0 ? -1 : bytes;
}

bool IsTemporaryName(QStringView name)
{
    return TemporaryOwner(name).has_value();
}

std::optional<qint64> TemporaryOwner(QStringView name)
{
    if (!name.startsWith(TemporaryPrefix) || !name.endsWith(TemporarySuffix))
        return std::nullopt;
    const QStringView middle =
        name.mid(TemporaryPrefix.size(), name.size() - TemporaryPrefix.size() - TemporarySuffix.size());
    const qsizetype dash = middle.indexOf(u'-');
    if (dash <= 0 || dash == middle.size() - 1)
        return std::nullopt;
    const auto digits = [](QStringView text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    const QStringView pid = middle.left(dash);
    const QStringView sequence = middle.mid(dash + 1);
    if (!digits(pid) || !digits(sequence))
        return std::nullopt;
    bool ok = false;
    const qint64 owner = pid.toLongLong(&ok);
    return ok ? std::optional<qint64>(owner) : std::nullopt;
}

DurableFile::DurableFile(const QString& target, Sync sync) : m_target(target), m_sync(sync) {}

DurableFile::~DurableFile()
{
    cancel();
}

bool DurableFile::fail(int error)
{
    return failWith(error, SystemError(error));
}

bool DurableFile::failWith(int error, const QString& reason)
{
    m_errno = error;
    cancel();
    setErrorString(reason); // after cancel: closing the device does not keep it
    return false;
}

bool DurableFile::open(OpenMode mode)
{
    cancel();
    m_errno = 0;
    m_folderRefused = false;
    if ((mode & ReadWrite) != WriteOnly || (mode & (Append | Text)))
        return fail(EINVAL);
    // A folder at the name can never be replaced by the file: refused before anything is written.
    struct stat standing{};
    if (::lstat(Native(m_target).constData(), &standing) == 0 && S_ISDIR(standing.st_mode))
        return fail(EISDIR);
    const QString folder = QFileInfo(m_target).path() + u'/';
    // What a killed program of ours left here goes first: every writer's temporaries follow one
    // naming rule, so whichever writes next into the folder cleans up after any of them.
    (void)RemoveStaleTemporaries(folder);
    // A new file is made with the bits asked for (the creation mask still applies, as for cp), or
    // as any new file is; the temporary is never readable by more than the result will be.
    const mode_t createMode = m_newMode >= 0 ? mode_t(m_newMode) : mode_t(0666);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString path = folder + NewTemporaryName();
        // Exclusive and never through a link: a file already standing under the name (left by a
        // process that had this number before, or put there by someone else) is never touched.
        const int fd =
            ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (fd >= 0) {
            // Held while the file is being written: a cleaner never takes a temporary in use.
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            m_fd = fd;
            m_temporary = path;
            m_appended = 0;
            m_writtenBack = 0;
            break;
        }
        if (errno == EEXIST)
            continue;
        const int error = errno;
        m_folderRefused = error == EACCES || error == EPERM || error == EROFS;
        return fail(error);
    }
    if (m_fd < 0)
        return fail(EEXIST);
    // The new file takes the place of the old one, and with it the old one's permissions (a list
    // made writable for every user of an installation stays so).
    struct stat existing{};
    if (m_newMode < 0 && ::stat(Native(m_target).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(m_fd, existing.st_mode & 07777);
    QIODevice::open(WriteOnly | Unbuffered);
    return true;
}

qint64 DurableFile::writeData(const char* data, qint64 size)
{
    return append(QByteArrayView(data, size)) ? size : -1;
}

bool DurableFile::append(QByteArrayView bytes)
{
    if (m_fd < 0)
        return fail(m_errno ? m_errno : EBADF);
    if (!WriteAll(m_fd, bytes))
        return fail(errno);
    appended(bytes.size());
    return true;
}

void DurableFile::appended(qint64 count)
{
    m_appended += count;
    if (m_sync != Sync::Data || m_appended - m_writtenBack < WritebackPiece)
        return;
    // Only a start: it neither waits nor promises anything, and whatever it fails to do the sync
    // in commit does (and reports).
    (void)::sync_file_range(m_fd, m_writtenBack, m_appended - m_writtenBack, SYNC_FILE_RANGE_WRITE);
    m_writtenBack = m_appended;
}

bool DurableFile::copyFrom(int source, qint64& copied, const CopyWatch& watch)
{
    copied = 0;
    if (m_fd < 0)
        return fail(m_errno ? m_errno : EBADF);
    const auto advance = [&](qint64 count) {
        copied += count;
        appended(count);
        if (watch.progress)
            watch.progress->fetch_add(count, std::memory_order_relaxed);
    };
    const qint64 pace = g_pace.load();
    // Read ahead generously: the source is read once from start to end.
    (void)::posix_fadvise(source, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The kernel copies without a round trip through this process where it can. It reports the
    // end of files whose size is unknown (those in /proc report 0) too early, so the end is
    // always confirmed by reading.
    bool kernelCopy = !FaultActive() && pace == 0;
    while (kernelCopy) {
        if (watch.canceled())
            return fail(ECANCELED);
        const ssize_t count = ::copy_file_range(source, nullptr, m_fd, nullptr, KernelPiece, 0);
        if (count > 0) {
            advance(count);
            continue;
        }
        if (count == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF ||
            errno == EPERM)
            break; // not between these files: copied by reading and writing
        return fail(errno);
    }
    // A paced copy reads in small pieces, so that its progress moves as a slow medium's would.
    QByteArray buffer(pace > 0 ? std::min<qint64>(BufferPiece, std::max<qint64>(pace / 20, 4096)) : BufferPiece,
                      Qt::Uninitialized);
    for (;;) {
        if (watch.canceled())
            return fail(ECANCELED);
        const ssize_t count = ::read(source, buffer.data(), size_t(buffer.size()));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (count == 0)
            return true;
        if (!WriteAll(m_fd, QByteArrayView(buffer.constData(), count)))
            return fail(errno);
        advance(count);
        if (pace > 0) {
            // Waits until the medium has delivered these bytes, in short steps that look at the cancel.
            const auto due = PacedDelivery(count, pace);
            while (std::chrono::steady_clock::now() < due && !watch.canceled())
                QThread::usleep(quint64(std::min<qint64>(
                    20000, std::chrono::duration_cast<std::chrono::microseconds>(due - std::chrono::steady_clock::now())
                               .count() + 1)));
        }
    }
}

bool DurableFile::commit()
{
    if (m_fd < 0)
        return fail(m_errno ? m_errno : EBADF);
    if (const int delay = g_syncDelayMs.load(std::memory_order_relaxed); delay > 0 && m_sync == Sync::Data)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    while (m_sync == Sync::Data && ::fdatasync(m_fd) != 0) {
        if (errno != EINTR)
            return fail(errno);
    }
    // A writer that wrote by name must have written into this very file: one that replaced it
    // would put a file under the target that was never synced (or not its own).
    struct stat held{};
    struct stat named{};
    if (::fstat(m_fd, &held) != 0 || ::lstat(Native(m_temporary).constData(), &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        return failWith(ESTALE, u"临时文件 %1 在写入时被替换了"_s.arg(m_temporary));
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return fail(errno);
    if (::rename(Native(m_temporary).constData(), Native(m_target).constData()) != 0)
        return fail(errno);
    m_temporary.clear();
    QIODevice::close();
    // The rename is only an entry of the folder until the folder itself is synced.
    QString reason;
    if (m_sync == Sync::Data && !SyncFolder(QFileInfo(m_target).path(), &reason)) {
        m_errno = EIO;
        setErrorString(reason);
        return false;
    }
    return true;
}

void DurableFile::cancel()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        ::unlink(Native(m_temporary).constData());
    m_temporary.clear();
    if (isOpen())
        QIODevice::close();
}

void DurableFile::close()
{
    cancel();
}

bool SyncFolder(const QString& path, QString* reason)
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
    if (reason)
        *reason = u"无法将文件夹 %1 写入磁盘：%2"_s.arg(path, SystemError(error));
    return false;
}

WriteResult WriteFileDurably(const QString& path, QByteArrayView bytes)
{
    DurableFile file(path);
    WriteResult result;
    result.ok = file.open() && file.append(bytes) && file.commit();
    if (!result.ok) {
        result.error = file.errorString();
        result.folderTakesNoNewFiles = file.folderTakesNoNewFiles();
    }
    return result;
}

WriteResult CopyFileDurably(const QString& source, const QString& target, Sync sync)
{
    CopyOptions options;
    options.sync = sync;
    return CopyFileDurably(source, target, options);
}

WriteResult CopyFileDurably(const QString& source, const QString& target, CopyOptions& options)
{
    WriteResult result;
    options.canceled = false;
    options.copied = 0;
    RegularFile input;
    if (!input.open(source)) {
        result.error = input.errorString();
        return result;
    }
    if (!options.within.isEmpty()) {
        if (const std::optional<QString> outside = OutsideFolder(source, input.handle(), options.within)) {
            result.error = *outside;
            return result;
        }
    }
    DurableFile output(target, options.sync);
    // The copy is readable by whom the source is, as cp makes it: a private scan stays private.
    struct stat original{};
    if (::fstat(input.handle(), &original) == 0)
        output.setNewFilePermissions(original.st_mode & 0777);
    qint64& copied = options.copied;
    if (!output.open() || !output.copyFrom(input.handle(), copied, options.watch)) {
        options.canceled = output.error() == ECANCELED;
        result.error = output.errorString();
        result.folderTakesNoNewFiles = output.folderTakesNoNewFiles();
        return result;
    }
    if (copied < input.size()) {
        output.cancel();
        result.error = u"文件在复制过程中变短了：原有 %1 字节，只读到 %2 字节"_s.arg(input.size()).arg(copied);
        return result;
    }
    if (options.watch.syncing)
        options.watch.syncing->fetch_add(1);
    const bool committed = output.commit();
    if (options.watch.syncing)
        options.watch.syncing->fetch_sub(1);
    if (!committed) {
        result.error = output.errorString();
        return result;
    }
    result.ok = true;
    return result;
}

std::optional<QString> OutsideFolder(const QString& source, int fd, const QString& folder)
{
    // The file's own path with every link resolved, and the folder's: the one must lie inside the
    // other. The descriptor must be that very file, so that a name swapped after the check cannot
    // bring another file in.
    char* resolved = ::realpath(QFile::encodeName(source).constData(), nullptr);
    char* base = ::realpath(QFile::encodeName(folder).constData(), nullptr);
    const QString file = resolved ? QFile::decodeName(resolved) : QString();
    QString root = base ? QFile::decodeName(base) : QString();
    std::free(resolved);
    std::free(base);
    if (file.isEmpty() || root.isEmpty())
        return u"无法确定文件的实际位置"_s;
    if (!root.endsWith(u'/'))
        root += u'/';
    if (!file.startsWith(root))
        return u"是指向申报文件夹之外的链接（%1），出于安全考虑未复制"_s.arg(file);
    struct stat opened{};
    struct stat named{};
    if (::fstat(fd, &opened) != 0 || ::stat(QFile::encodeName(file).constData(), &named) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
        return u"文件在复制时被替换了"_s;
    return std::nullopt;
}

void SetCopyPaceForTesting(qint64 bytesPerSecond)
{
    g_pace = std::max<qint64>(bytesPerSecond, 0);
}

QString NewTemporaryName()
{
    return TemporaryPrefix.toString() + QString::number(qint64(::getpid())) + u'-' +
           QString::number(g_sequence.fetch_add(1)) + TemporarySuffix.toString();
}

namespace {

bool ProcessRuns(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Removes the files and links directly inside the temporary folder open as `fd`; false when it
// holds a folder (then it is not one of this program's and stays).
bool EmptyTemporaryFolder(int fd)
{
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

int RemoveStaleTemporaries(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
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
    QList<QByteArray> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<qint64> owner = TemporaryOwner(QFile::decodeName(entry->d_name));
        if (owner && !ProcessRuns(*owner))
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

} // namespace Storage
