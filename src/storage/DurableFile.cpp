#include "storage/DurableFile.h"

#include "storage/SafeRead.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Storage {

namespace {

std::atomic<quint64> g_sequence{0};
std::atomic<qint64> g_faultBudget{-1};
std::atomic<int> g_faultError{ENOSPC};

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
    m_errno = error;
    m_error = SystemError(error);
    cancel();
    return false;
}

bool DurableFile::open()
{
    cancel();
    m_errno = 0;
    m_folderRefused = false;
    m_error.clear();
    const QString folder = QFileInfo(m_target).path() + u'/';
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString name = TemporaryPrefix.toString() + QString::number(qint64(::getpid())) + u'-' +
                             QString::number(g_sequence.fetch_add(1)) + TemporarySuffix.toString();
        const QString path = folder + name;
        // Exclusive and never through a link: a file already standing under the name (left by a
        // process that had this number before, or put there by someone else) is never touched.
        const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = path;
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
    if (::stat(Native(m_target).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(m_fd, existing.st_mode & 07777);
    return true;
}

bool DurableFile::write(QByteArrayView bytes)
{
    if (m_fd < 0)
        return fail(m_errno ? m_errno : EBADF);
    return WriteAll(m_fd, bytes) || fail(errno);
}

bool DurableFile::copyFrom(int source, qint64& copied)
{
    copied = 0;
    if (m_fd < 0)
        return fail(m_errno ? m_errno : EBADF);
    // The kernel copies without a round trip through this process where it can. It reports the
    // end of files whose size is unknown (those in /proc report 0) too early, so the end is
    // always confirmed by reading.
    bool kernelCopy = !FaultActive();
    while (kernelCopy) {
        const ssize_t count = ::copy_file_range(source, nullptr, m_fd, nullptr, size_t(1) << 30, 0);
        if (count > 0) {
            copied += count;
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
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (;;) {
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
        copied += count;
    }
}

bool DurableFile::commit()
{
    if (m_fd < 0)
        return fail(m_errno ? m_errno : EBADF);
    while (m_sync == Sync::Data && ::fdatasync(m_fd) != 0) {
        if (errno != EINTR)
            return fail(errno);
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return fail(errno);
    if (::rename(Native(m_temporary).constData(), Native(m_target).constData()) != 0)
        return fail(errno);
    m_temporary.clear();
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
}

WriteResult WriteFileDurably(const QString& path, QByteArrayView bytes)
{
    DurableFile file(path);
    WriteResult result;
    result.ok = file.open() && file.write(bytes) && file.commit();
    if (!result.ok) {
        result.error = file.errorString();
        result.folderTakesNoNewFiles = file.folderTakesNoNewFiles();
    }
    return result;
}

WriteResult CopyFileDurably(const QString& source, const QString& target, Sync sync)
{
    WriteResult result;
    RegularFile input;
    if (!input.open(source)) {
        result.error = input.errorString();
        return result;
    }
    DurableFile output(target, sync);
    qint64 copied = 0;
    if (!output.open() || !output.copyFrom(input.handle(), copied)) {
        result.error = output.errorString();
        result.folderTakesNoNewFiles = output.folderTakesNoNewFiles();
        return result;
    }
    if (copied < input.size()) {
        output.cancel();
        result.error = u"文件在复制过程中变短了：原有 %1 字节，只读到 %2 字节"_s.arg(input.size()).arg(copied);
        return result;
    }
    if (!output.commit()) {
        result.error = output.errorString();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace Storage
