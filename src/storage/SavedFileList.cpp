#include "storage/SavedFileList.h"

#include "storage/DurableFile.h"
#include "storage/FileSystem.h"
#include "storage/SafeRead.h"
#include "storage/SavedFileListTesting.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace Storage {

namespace {

constexpr int DefaultLockTimeout = 10000;
constexpr int StaleLockMilliseconds = 4000;
std::atomic<int> g_lockTimeout{0};

constexpr qsizetype ChunkBytes = 1024 * 1024;

const char* FindByte(const char* from, const char* end, char byte)
{
    const void* found = std::memchr(from, byte, size_t(end - from));
    return found ? static_cast<const char*>(found) : end;
}

struct StreamedFile
{
    bool ok = false;
    bool missing = false;
    bool opened = false; // false: the failure came from opening (or from the kind of file)
    QString reason;
};

QString TooLargeReason()
{
    return u"文件超过了列表文件最多允许的 %1 MB"_s.arg(SavedFileList::MaxBytes / (1024 * 1024));
}

// Reads the list at `path` piece by piece into `splitter`, never more than the list may hold.
StreamedFile StreamLines(const QString& path, LineSplitter& splitter)
{
    StreamedFile result;
    RegularFile file;
    if (!file.open(path)) {
        result.reason = file.errorString();
        result.missing = file.missing();
        return result;
    }
    result.opened = true;
    if (file.size() > SavedFileList::MaxBytes) {
        result.reason = TooLargeReason();
        return result;
    }
    QByteArray buffer(ChunkBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0) {
            result.reason = file.errorString();
            return result;
        }
        if (got == 0)
            break;
        total += got;
        if (total > SavedFileList::MaxBytes) {
            result.reason = TooLargeReason();
            return result;
        }
        splitter.feed(QByteArrayView(buffer.constData(), got));
    }
    splitter.finish();
    result.ok = true;
    return result;
}

// The list's lock: a lock file beside it, so that one program at a time reads, extends and writes
// the list. Where the folder cannot hold the lock file (it takes no new files, or its disk is
// full), the list file itself is locked instead; the list is then only ever extended in place,
// never replaced, since no temporary file can be made beside it either.
class ListLock
{
public:
    explicit ListLock(const SavedFileList& list)
        : m_list(list.path()), m_lockPath(list.lockPath()), m_lockFile(list.lockPath())
    {
        // A lock file names its owner by process number, and process numbers come round again: a
        // killed program's number given to a program of the same name (another of ours) makes its
        // lock look held for ever. An update holds the lock for well under a second, so a lock
        // file older than a few seconds is stale whoever it names; should a slow update still
        // hold it, the lock on the list file itself (below) keeps the two apart.
        m_lockFile.setStaleLockTime(StaleLockMilliseconds);
    }
    ~ListLock()
    {
        if (m_fd != System::NoHandle)
            (void)System::Close(m_fd); // releases the lock on the list file
    }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

    bool acquire(QString& reason)
    {
        const int timeout = SavedFileList::lockTimeoutMilliseconds();
        // Tried again every few milliseconds: QLockFile's own wait doubles its pause up to seconds,
        // and with many programs saving at once a waiter would miss every free moment.
        const QDeadlineTimer deadline(timeout);
        for (int attempt = 0;; ++attempt) {
            if (m_lockFile.tryLock(0))
                return true;
            if (m_lockFile.error() != QLockFile::LockFailedError)
                break;
            // A program killed between making the lock file and writing its number into it
            // leaves it empty, and QLockFile takes such a file for stale only after half a
            // minute; a lock file without its owner for more than a second is stale.
            qint64 owner = 0;
            QString host, application;
            if (!m_lockFile.getLockInfo(&owner, &host, &application)) {
                const QDateTime made = QFileInfo(m_lockPath).lastModified();
                if (made.isValid() && made.msecsTo(QDateTime::currentDateTime()) > 1000)
                    (void)m_lockFile.removeStaleLockFile();
            }
            // QLockFile removes a stale lock under a second lock file beside it (".rmlock"), held
            // for the microseconds the removal takes, and takes that one for stale only after half
            // a minute. A program killed in those microseconds leaves it behind, and every save
            // for the next half minute would find the list locked by a program long gone.
            const QString removing = m_lockPath + u".rmlock"_s;
            const QDateTime removingMade = QFileInfo(removing).lastModified();
            if (removingMade.isValid() && removingMade.msecsTo(QDateTime::currentDateTime()) > 1000)
                (void)QFile::remove(removing);
            if (deadline.hasExpired()) {
                reason = busyReason(timeout, m_list + u".lock"_s);
                return false;
            }
            QThread::usleep(quint64(1000 + (attempt * 7919 + System::ProcessId()) % 4000));
        }
        System::Status status;
        m_fd = System::OpenRegularForReading(m_list, status);
        if (m_fd == System::NoHandle)
            return true; // nothing to lock, or not a list: the update says why it cannot go on
        for (;;) {
            const System::Lock lock = System::TryLock(m_fd);
            if (lock == System::Lock::Taken)
                break;
            if (lock == System::Lock::Unsupported)
                return true; // the file system has no locks: go on as before locks were taken
            if (deadline.hasExpired()) {
                reason = busyReason(timeout, m_list);
                return false;
            }
            QThread::msleep(5);
        }
        return true;
    }

private:
    static QString busyReason(int timeout, const QString& lock)
    {
        return u"另一个程序正在更新这个文件，等待 %1 秒后仍未结束（锁：%2）"_s.arg(timeout / 1000.0).arg(lock);
    }

    QString m_list;
    QString m_lockPath;
    QLockFile m_lockFile;
    System::Handle m_fd = System::NoHandle;
};

struct Appended
{
    bool ok = false;
    int error = 0;
    QString reason;
};

// Appends `bytes` at the end of the list in place. A write cut short (a full disk, a file size
// limit) is taken back, so that every earlier line stays and no part of a line is left.
Appended AppendInPlace(const QString& path, QByteArrayView bytes)
{
    Appended result;
    const auto failed = [&result](int error) {
        result.error = error;
        result.reason = SystemError(error);
        return result;
    };
    const System::Handle fd = System::OpenForWritingInPlace(path);
    if (fd == System::NoHandle)
        return failed(errno);
    const System::Status status = System::StatusOf(fd);
    if (status.error != 0) {
        (void)System::Close(fd);
        return failed(status.error);
    }
    if (status.kind != System::Kind::Regular) {
        (void)System::Close(fd);
        result.reason = NotRegularMessage(status.kind);
        return result;
    }
    const qint64 before = status.size;
    const bool written = System::Seek(fd, before) && WriteAll(fd, bytes) && System::SyncData(fd);
    if (!written) {
        const int error = errno;
        if (!System::Truncate(fd, before)) {
            // The line stays cut short; the next read shows it as one more line.
        }
        (void)System::Close(fd);
        return failed(error);
    }
    if (!System::Close(fd))
        return failed(errno);
    result.ok = true;
    return result;
}

// Writes the list again with every line ended by CR LF, followed by `extra` (a line with its end,
// or nothing), through a temporary file that replaces the list when complete. Lines equal to `drop`
// after trimming are left out (none when `drop` is empty), and counted in `dropped`.
WriteResult Rewrite(const QString& path, QByteArrayView extra, QByteArrayView drop = {}, int* dropped = nullptr)
{
    WriteResult result;
    DurableFile out(path);
    if (!out.open()) {
        result.problem = Problem::Because(out.errorString());
        result.folderTakesNoNewFiles = out.folderTakesNoNewFiles();
        return result;
    }
    QByteArray buffer;
    buffer.reserve(ChunkBytes + 4096);
    bool writing = true;
    LineSplitter splitter([&](QByteArrayView line, LineEnd) {
        if (!writing)
            return;
        if (!drop.isEmpty() && line.size() >= drop.size() && TrimmedLine(line) == drop) {
            if (dropped)
                ++*dropped;
            return;
        }
        buffer.append(line);
        buffer.append("\r\n", 2);
        if (buffer.size() >= ChunkBytes) {
            writing = out.append(buffer);
            buffer.resize(0);
        }
    });
    const StreamedFile read = StreamLines(path, splitter);
    if (!read.ok) {
        result.problem = Problem::Because(read.reason);
        return result;
    }
    buffer.append(extra);
    if (!writing || !out.append(buffer) || !out.commit()) {
        result.problem = Problem::Because(out.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace

void LineSplitter::feed(QByteArrayView chunk)
{
    const char* p = chunk.data();
    const char* const end = p + chunk.size();
    if (m_pendingCr) {
        m_pendingCr = false;
        if (p == end) {
            m_pendingCr = true;
            return;
        }
        const bool crLf = *p == '\n';
        if (crLf)
            ++p;
        m_line(m_carry, crLf ? LineEnd::CrLf : LineEnd::Cr);
        m_carry.resize(0);
    }
    const char* lineStart = p;
    const char* nextLf = FindByte(p, end, '\n');
    const char* nextCr = FindByte(p, end, '\r');
    for (;;) {
        const char* stop = std::min(nextLf, nextCr);
        if (stop == end)
            break;
        LineEnd lineEnd = LineEnd::Lf;
        const char* after = stop + 1;
        if (*stop == '\r') {
            if (after == end) {
                // Whether a LF follows shows only in the next piece.
                m_carry.append(lineStart, stop - lineStart);
                m_pendingCr = true;
                return;
            }
            lineEnd = *after == '\n' ? LineEnd::CrLf : LineEnd::Cr;
            if (lineEnd == LineEnd::CrLf)
                ++after;
        }
        if (m_carry.isEmpty()) {
            m_line(QByteArrayView(lineStart, stop - lineStart), lineEnd);
        } else {
            m_carry.append(lineStart, stop - lineStart);
            m_line(m_carry, lineEnd);
            m_carry.resize(0);
        }
        lineStart = after;
        if (nextLf < after)
            nextLf = FindByte(after, end, '\n');
        if (nextCr < after)
            nextCr = FindByte(after, end, '\r');
    }
    m_carry.append(lineStart, end - lineStart);
}

void LineSplitter::finish()
{
    if (m_pendingCr)
        m_line(m_carry, LineEnd::Cr);
    else if (!m_carry.isEmpty())
        m_line(m_carry, LineEnd::None);
    m_pendingCr = false;
    m_carry.resize(0);
}

QList<QByteArray> SplitLines(QByteArrayView text)
{
    QList<QByteArray> lines;
    LineSplitter splitter([&lines](QByteArrayView line, LineEnd) { lines.append(line.toByteArray()); });
    splitter.feed(text);
    splitter.finish();
    return lines;
}

QByteArrayView TrimmedLine(QByteArrayView line)
{
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && blank(line.at(first)))
        ++first;
    while (last > first && blank(line.at(last - 1)))
        --last;
    return line.sliced(first, last - first);
}

SavedFileList::SavedFileList(QString path) : m_path(std::move(path)) {}

QString SavedFileList::lockPath() const
{
    return m_path + u".lock"_s;
}

int SavedFileList::lockTimeoutMilliseconds()
{
    const int set = g_lockTimeout.load();
    return set > 0 ? set : DefaultLockTimeout;
}

void SetListLockTimeoutForTesting(int milliseconds)
{
    g_lockTimeout = milliseconds;
}

SavedFileList::Streamed SavedFileList::streamLines(const std::function<void(QByteArrayView line)>& line) const
{
    Streamed result;
    LineSplitter splitter([&line](QByteArrayView bytes, LineEnd) { line(bytes); });
    const auto read = StreamLines(m_path, splitter);
    if (!read.ok) {
        result.reason = read.reason;
        result.message = (read.opened ? u"无法读取文件 \"%1\"：%2"_s : u"无法打开文件 \"%1\"：%2"_s).arg(m_path, read.reason);
        return result;
    }
    result.ok = true;
    return result;
}

SavedFileList::Lines SavedFileList::readLines() const
{
    Lines result;
    const Streamed read = streamLines([&result](QByteArrayView line) { result.lines.append(QString::fromUtf8(line)); });
    if (!read.ok) {
        result.lines.clear();
        result.reason = read.reason;
        result.message = read.message;
        return result;
    }
    result.ok = true;
    return result;
}

SavedFileList::Remembered SavedFileList::remember(const QString& declarationPath) const
{
    Remembered result;
    const auto failed = [&](const QString& reason, bool reading = false) {
        result.outcome = Remembered::Outcome::Failed;
        result.reason = reason;
        result.message = (reading ? u"无法读取文件 "_s : u"无法写入文件 "_s) + m_path + u"："_s + reason;
        return result;
    };

    // A list the user made a link is the list where the link points: read, locked and updated
    // there (a rewrite replaces that file, never the link).
    if (System::StatusOf(m_path, false).kind == System::Kind::Link) {
        const QString real = System::ResolvedPath(m_path);
        if (real.isEmpty()) {
            const int error = errno;
            const QString points = QFileInfo(m_path).symLinkTarget();
            return failed(error == ENOENT ? u"它是指向 %1 的链接，而那里没有文件"_s.arg(points)
                                          : u"它是指向 %1 的链接，无法找到链接的文件：%2"_s.arg(points, SystemError(error)));
        }
        Remembered there = SavedFileList(real).update(declarationPath, true);
        // The message names the list the user knows.
        if (const qsizetype at = there.message.indexOf(real); !there.ok() && at >= 0)
            there.message.replace(at, real.size(), m_path);
        return there;
    }

    return update(declarationPath, false);
}

SavedFileList::Remembered SavedFileList::update(const QString& declarationPath, bool keepLineEnds) const
{
    Remembered result;
    const auto failed = [&](const QString& reason, bool reading = false) {
        result.outcome = Remembered::Outcome::Failed;
        result.reason = reason;
        result.message = (reading ? u"无法读取文件 "_s : u"无法写入文件 "_s) + m_path + u"："_s + reason;
        return result;
    };

    ListLock lock(*this);
    QString busy;
    if (!lock.acquire(busy))
        return failed(busy);
    // A program killed while it rewrote the list left its temporary file beside it.
    (void)RemoveStaleTemporaries(QFileInfo(m_path).path());

    const QByteArray path = declarationPath.toUtf8();
    const QByteArray entry = path + "\r\n";
    const QByteArrayView wanted = TrimmedLine(path);
    bool listed = false;
    bool crLfOnly = true; // every line end is CR LF (the last line may have none)
    bool lastLineOpen = false;
    LineEnd lastEnd = LineEnd::CrLf; // of the last line that has an end
    LineSplitter splitter([&](QByteArrayView line, LineEnd end) {
        // Lengths first: nearly every line differs from the path in its length once trimmed, and
        // trimming only looks at the line's two ends.
        if (!listed && line.size() >= wanted.size() && TrimmedLine(line) == wanted)
            listed = true;
        crLfOnly = crLfOnly && (end == LineEnd::CrLf || end == LineEnd::None);
        lastLineOpen = end == LineEnd::None;
        if (end != LineEnd::None)
            lastEnd = end;
    });
    const StreamedFile read = StreamLines(m_path, splitter);
    const Remembered::Outcome done = listed ? Remembered::Outcome::AlreadyListed : Remembered::Outcome::Appended;

    if (!read.ok && read.missing) {
        // The first save makes the list, whole or not at all.
        const WriteResult made = WriteFileDurably(m_path, entry);
        if (!made.ok)
            return failed(made.problem.message);
        result.outcome = Remembered::Outcome::Appended;
        return result;
    }
    if (!read.ok)
        return failed(read.reason, true);

    QByteArray tail;
    if (lastLineOpen)
        tail = "\r\n";
    if (!listed)
        tail += entry;

    // Extends the list in place by the tail; nothing to add is done at once.
    const auto appendTail = [&] {
        return tail.isEmpty() ? Appended{true, 0, {}} : AppendInPlace(m_path, tail);
    };

    if (keepLineEnds) {
        // A list kept elsewhere, which other programs may write too, keeps its line ends: the new
        // line ends as the list's lines do, and the file is only ever extended in place.
        const QByteArray end = lastEnd == LineEnd::Lf ? "\n" : lastEnd == LineEnd::Cr ? "\r" : "\r\n";
        tail = lastLineOpen ? end : QByteArray();
        if (!listed)
            tail += path + end;
        const Appended appended = appendTail();
        if (!appended.ok)
            return failed(appended.reason);
        result.outcome = done;
        return result;
    }

    if (crLfOnly) {
        const Appended appended = appendTail();
        if (appended.ok) {
            result.outcome = done;
            return result;
        }
        // A list that may not be written but may be replaced (the folder takes new files).
        if (appended.error == EACCES || appended.error == EPERM) {
            if (Rewrite(m_path, listed ? QByteArrayView() : QByteArrayView(entry)).ok) {
                result.outcome = done;
                return result;
            }
        }
        return failed(appended.reason);
    }

    // Lines ended by a lone LF or CR are given CR LF ends: the whole list is written again.
    const WriteResult rewritten = Rewrite(m_path, listed ? QByteArrayView() : QByteArrayView(entry));
    if (rewritten.ok) {
        result.outcome = done;
        return result;
    }
    if (rewritten.folderTakesNoNewFiles) {
        // No temporary file can stand beside the list: extending it in place keeps every earlier
        // line as it was (only their ends are left alone).
        const Appended appended = appendTail();
        if (appended.ok) {
            result.outcome = done;
            return result;
        }
        return failed(appended.reason);
    }
    return failed(rewritten.problem.message);
}

SavedFileList::Forgotten SavedFileList::forget(QByteArrayView line) const
{
    Forgotten result;
    const auto failed = [&](const QString& reason) {
        result.reason = reason;
        result.message = u"无法写入文件 "_s + m_path + u"："_s + reason;
        return result;
    };
    const QByteArrayView wanted = TrimmedLine(line);
    if (wanted.isEmpty()) {
        result.ok = true;
        return result;
    }
    ListLock lock(*this);
    QString busy;
    if (!lock.acquire(busy))
        return failed(busy);
    // The rewrite's durable file clears what killed writers left beside the list.
    const WriteResult rewritten = Rewrite(m_path, {}, wanted, &result.removed);
    if (!rewritten.ok) {
        result.removed = 0;
        return failed(rewritten.problem.message);
    }
    result.ok = true;
    return result;
}

} // namespace Storage
