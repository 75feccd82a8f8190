#include "storage/DurableFile.h"
#include "storage/DurableFileTesting.h"

#include "storage/FileSystem.h"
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

bool WriteAll(System::Handle fd, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qint64 left = bytes.size();
    while (left > 0) {
        const qint64 allowed = FaultAllowance(left);
        if (allowed == 0) {
            errno = g_faultError.load();
            return false;
        }
        const qint64 written = System::Write(fd, data, allowed);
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
    if (System::StatusOf(m_target, false).kind == System::Kind::Directory)
        return fail(EISDIR);
    const QString folder = QFileInfo(m_target).path() + u'/';
    // What a killed program of ours left here goes first: every writer's temporaries follow one
    // naming rule, so whichever writes next into the folder cleans up after any of them.
    (void)RemoveStaleTemporaries(folder);
    // A new file is made with the bits asked for (the creation mask still applies, as for cp), or
    // as any new file is; the temporary is never readable by more than the result will be.
    const unsigned createMode = m_newMode >= 0 ? unsigned(m_newMode) : 0666u;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString path = folder + NewTemporaryName();
        // Exclusive and never through a link: a file already standing under the name (left by a
        // process that had this number before, or put there by someone else) is never touched.
        // Held while the file is being written: a cleaner never takes a temporary in use.
        const System::Handle fd = System::CreateExclusive(path, createMode);
        if (fd != System::NoHandle) {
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
    if (m_fd == System::NoHandle)
        return fail(EEXIST);
    // The new file takes the place of the old one, and with it the old one's permissions (a list
    // made writable for every user of an installation stays so).
    if (m_newMode < 0) {
        if (const System::Status existing = System::StatusOf(m_target, true); existing.kind == System::Kind::Regular)
            System::SetPermissions(m_fd, existing.permissions);
    }
    QIODevice::open(WriteOnly | Unbuffered);
    return true;
}

qint64 DurableFile::writeData(const char* data, qint64 size)
{
    return append(QByteArrayView(data, size)) ? size : -1;
}

bool DurableFile::append(QByteArrayView bytes)
{
    if (m_fd == System::NoHandle)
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
    System::StartWriteback(m_fd, m_writtenBack, m_appended - m_writtenBack);
    m_writtenBack = m_appended;
}

bool DurableFile::copyFrom(System::Handle source, qint64& copied, const CopyWatch& watch)
{
    copied = 0;
    if (m_fd == System::NoHandle)
        return fail(m_errno ? m_errno : EBADF);
    const auto advance = [&](qint64 count) {
        copied += count;
        appended(count);
        if (watch.progress)
            watch.progress->fetch_add(count, std::memory_order_relaxed);
    };
    const qint64 pace = g_pace.load();
    // Read ahead generously: the source is read once from start to end.
    System::ReadSequentially(source);
    // The kernel copies without a round trip through this process where it can. It reports the
    // end of files whose size is unknown (those in /proc report 0) too early, so the end is
    // always confirmed by reading.
    bool kernelCopy = !FaultActive() && pace == 0;
    while (kernelCopy) {
        if (watch.canceled())
            return fail(ECANCELED);
        const qint64 count = System::KernelCopy(source, m_fd, qint64(KernelPiece));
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
        const qint64 count = System::Read(source, buffer.data(), buffer.size());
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
    if (m_fd == System::NoHandle)
        return fail(m_errno ? m_errno : EBADF);
    if (const int delay = g_syncDelayMs.load(std::memory_order_relaxed); delay > 0 && m_sync == Sync::Data)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (m_sync == Sync::Data && !System::SyncData(m_fd))
        return fail(errno);
    // A writer that wrote by name must have written into this very file: one that replaced it
    // would put a file under the target that was never synced (or not its own).
    if (!System::SameFile(m_fd, m_temporary, false))
        return failWith(ESTALE, u"临时文件 %1 在写入时被替换了"_s.arg(m_temporary));
    // Closed before the rename: Windows renames no file that is still open.
    const System::Handle fd = m_fd;
    m_fd = System::NoHandle;
    if (!System::Close(fd))
        return fail(errno);
    if (!System::ReplaceName(m_temporary, m_target))
        return fail(errno);
    m_temporary.clear();
    QIODevice::close();
    // The rename is only an entry of the folder until the folder itself is synced.
    if (m_sync == Sync::Data) {
        if (const Result<void> synced = SyncFolder(QFileInfo(m_target).path()); !synced) {
            m_errno = EIO;
            setErrorString(synced.problem().message);
            return false;
        }
    }
    return true;
}

void DurableFile::cancel()
{
    if (m_fd != System::NoHandle)
        (void)System::Close(m_fd);
    m_fd = System::NoHandle;
    if (!m_temporary.isEmpty())
        (void)System::RemoveFile(m_temporary);
    m_temporary.clear();
    if (isOpen())
        QIODevice::close();
}

void DurableFile::close()
{
    cancel();
}

Result<void> SyncFolder(const QString& path)
{
    if (System::SyncFolder(path))
        return {};
    const QString reason = SystemError(errno);
    return Problem{u"无法将文件夹 %1 写入磁盘：%2"_s.arg(path, reason), reason};
}

WriteResult WriteFileDurably(const QString& path, QByteArrayView bytes)
{
    DurableFile file(path);
    WriteResult result;
    result.ok = file.open() && file.append(bytes) && file.commit();
    if (!result.ok) {
        result.problem = Problem::Because(file.errorString());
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
        result.problem = Problem::Because(input.errorString());
        return result;
    }
    if (!options.within.isEmpty()) {
        if (const std::optional<QString> outside = OutsideFolder(source, input.handle(), options.within)) {
            result.problem = Problem::Because(*outside);
            return result;
        }
    }
    DurableFile output(target, options.sync);
    // The copy is readable by whom the source is, as cp makes it: a private scan stays private.
    if (const System::Status original = System::StatusOf(input.handle()); original.error == 0)
        output.setNewFilePermissions(original.permissions & 0777);
    qint64& copied = options.copied;
    if (!output.open() || !output.copyFrom(input.handle(), copied, options.watch)) {
        options.canceled = output.error() == ECANCELED;
        result.problem = Problem::Because(output.errorString());
        result.folderTakesNoNewFiles = output.folderTakesNoNewFiles();
        return result;
    }
    if (copied < input.size()) {
        output.cancel();
        result.problem = Problem::Because(
            u"文件在复制过程中变短了：原有 %1 字节，只读到 %2 字节"_s.arg(input.size()).arg(copied));
        return result;
    }
    if (options.watch.syncing)
        options.watch.syncing->fetch_add(1);
    const bool committed = output.commit();
    if (options.watch.syncing)
        options.watch.syncing->fetch_sub(1);
    if (!committed) {
        result.problem = Problem::Because(output.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

std::optional<QString> OutsideFolder(const QString& source, System::Handle fd, const QString& folder)
{
    // The file's own path with every link resolved, and the folder's: the one must lie inside the
    // other. The descriptor must be that very file, so that a name swapped after the check cannot
    // bring another file in.
    const QString file = System::ResolvedPath(source);
    QString root = System::ResolvedPath(folder);
    if (file.isEmpty() || root.isEmpty())
        return u"无法确定文件的实际位置"_s;
    if (!root.endsWith(u'/'))
        root += u'/';
    if (!file.startsWith(root, System::PathCase()))
        return u"是指向申报文件夹之外的链接（%1），出于安全考虑未复制"_s.arg(file);
    if (!System::SameFile(fd, file, true))
        return u"文件在复制时被替换了"_s;
    return std::nullopt;
}

void SetCopyPaceForTesting(qint64 bytesPerSecond)
{
    g_pace = std::max<qint64>(bytesPerSecond, 0);
}

QString NewTemporaryName()
{
    return TemporaryPrefix.toString() + QString::number(System::ProcessId()) + u'-' +
           QString::number(g_sequence.fetch_add(1)) + TemporarySuffix.toString();
}

int RemoveStaleTemporaries(const QString& folder)
{
    return System::RemoveUnheld(folder, [](QStringView name) {
        const std::optional<qint64> owner = TemporaryOwner(name);
        return owner && !System::ProcessRuns(*owner);
    });
}

} // namespace Storage
