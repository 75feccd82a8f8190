#pragma once

#include <QByteArray>
#include <QString>

#include "storage/FileSystem.h"
#include "text_rules/Problem.h"

// Reading files that may be anything a hostile or damaged folder holds. Only regular files are
// read: a named pipe would block the reading thread forever, a device may never end (and reports
// its size as 0), and a folder has no content. The check is made on the opened descriptor, so
// that a link, or a name swapped between a check and the open, cannot slip past it.
namespace Storage {

// One regular file open for reading, closed with the object.
class RegularFile
{
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Opens `path` (following links) without blocking, and keeps it only if it is a regular file.
    bool open(const QString& path);
    bool isOpen() const { return m_fd != System::NoHandle; }
    System::Handle handle() const { return m_fd; }
    // The size the file reported when it was opened; a file in /proc reports 0 and has content.
    qint64 size() const { return m_size; }
    // Reads up to `count` bytes; 0 at the end, -1 on an error (errorString then says why).
    qint64 read(char* data, qint64 count);
    void close();

    // Why open or read failed: the system's reason, or that the file is not a regular one.
    const QString& errorString() const { return m_error; }
    // The system's error number of the failure; 0 when the file was refused for its kind.
    int error() const { return m_errno; }
    // Open found a file, but not a regular one.
    bool notRegular() const { return m_notRegular; }
    // The open failed because nothing of that name exists.
    bool missing() const;

private:
    System::Handle m_fd = System::NoHandle;
    qint64 m_size = 0;
    int m_errno = 0;
    bool m_notRegular = false;
    QString m_error;
};

struct ReadResult
{
    enum class Status { Read, Failed, TooLarge };
    Status status = Status::Failed;
    QByteArray bytes;
    // Failed: the reason (the system's, or "不是普通文件……"), not yet tied to the file: a caller
    // words the message around it. TooLarge: empty.
    Problem problem;
    bool missing = false;
    // The size the file reported; for TooLarge the reader stopped after more than the limit.
    qint64 size = 0;

    bool ok() const { return status == Status::Read; }
};

// Reads the whole of a regular file, but never more than `limit` bytes, whatever size it reports.
ReadResult ReadRegularFile(const QString& path, qint64 limit);

// The message for a file that is not a regular one, naming what it is ("不是普通文件，是命名管道").
QString NotRegularMessage(System::Kind kind);

// The system's text for an error number ("No such file or directory").
QString SystemError(int error);

} // namespace Storage
