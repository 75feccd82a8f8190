/*
 * Reads a regular file whole into memory, up to a limit set by the caller. ReadRegularFile opens
 * the path through a RegularFile, turns away a file whose reported size is already over the limit,
 * then reads until the end or one byte past the limit. Failures travel as text and error number
 * kept in the RegularFile, which the reader copies into its result before the object closes the
 * handle.
 */
#include "storage/SafeRead.h"

#include <QFile>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace Storage {

QString SystemError(int error)
{
    return System::ErrorText(error);
}

QString NotRegularMessage(System::Kind kind)
{
    switch (kind) {
    case System::Kind::Directory:
        return u"不是普通文件，是文件夹（"_s + SystemError(EISDIR) + u"）"_s;
    case System::Kind::Fifo:
        return u"不是普通文件，是命名管道（FIFO）"_s;
    case System::Kind::CharDevice:
        return u"不是普通文件，是字符设备"_s;
    case System::Kind::BlockDevice:
        return u"不是普通文件，是块设备"_s;
    case System::Kind::Socket:
        return u"不是普通文件，是套接字"_s;
    default:
        return u"不是普通文件"_s;
    }
}

RegularFile::~RegularFile()
{
    close();
}

void RegularFile::close()
{
    if (m_fd != System::NoHandle)
        (void)System::Close(m_fd);
    // Resetting the handle makes a second close, such as the destructor's after an explicit one,
    // do nothing.
    m_fd = System::NoHandle;
}

bool RegularFile::missing() const
{
    return m_errno == ENOENT;
}

bool RegularFile::open(const QString& path)
{
    close();
    m_errno = 0;
    m_notRegular = false;
    m_error.clear();
    m_size = 0;
    System::Status status;
    const System::Handle fd = System::OpenRegularForReading(path, status);
    if (fd == System::NoHandle) {
        // An error of 0 without a handle means the file was refused for its kind, so m_errno stays
        // 0 and missing() is false.
        if (status.error != 0) {
            m_errno = status.error;
            m_error = SystemError(m_errno);
        } else {
            m_notRegular = true;
            m_error = NotRegularMessage(status.kind);
        }
        return false;
    }
    m_fd = fd;
    m_size = status.size;
    return true;
}

qint64 RegularFile::read(char* data, qint64 count)
{
    for (;;) {
        const qint64 got = System::Read(m_fd, data, count);
        if (got >= 0)
            return got;
        if (errno == EINTR)
            continue;
        m_errno = errno;
        m_error = SystemError(m_errno);
        return -1;
    }
}

ReadResult ReadRegularFile(const QString& path, qint64 limit)
{
    ReadResult result;
    RegularFile file;
    if (!file.open(path)) {
        result.problem = Problem::Because(file.errorString());
        result.missing = file.missing();
        return result;
    }
    result.size = file.size();
    if (file.size() > limit) {
        result.status = ReadResult::Status::TooLarge;
        return result;
    }
    // The reported size is a hint only: a file may grow while it is read, and a file in /proc
    // reports 0. One byte past the limit tells a file that is too large.
    QByteArray bytes;
    // With a limit of 10 and a reported size of 0, the buffer gets 11 bytes, not 64 KiB.
    bytes.resize(qsizetype(std::min<qint64>(limit + 1, std::max<qint64>(file.size() + 1, 64 * 1024))));
    qint64 done = 0;
    for (;;) {
        // A full buffer must grow before the next read: asking for 0 bytes would return 0 and pass
        // for the end of the file.
        if (done == bytes.size()) {
            if (done > limit)
                break;
            bytes.resize(qsizetype(std::min<qint64>(limit + 1, qint64(bytes.size()) * 2)));
        }
        const qint64 got = file.read(bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            result.problem = Problem::Because(file.errorString());
            return result;
        }
        if (got == 0)
            break;
        done += got;
    }
    if (done > limit) {
        result.status = ReadResult::Status::TooLarge;
        // Here the size is limit + 1, the bytes read, replacing the smaller size reported at
        // opening.
        result.size = done;
        return result;
    }
    bytes.resize(qsizetype(done));
    result.bytes = std::move(bytes);
    result.status = ReadResult::Status::Read;
    return result;
}

} // namespace Storage
