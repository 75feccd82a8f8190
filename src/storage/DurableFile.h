#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringView>

#include "storage/FileSystem.h"
#include "text_rules/Problem.h"

#include <atomic>
#include <optional>

// Writing a file so that its name only ever stands for a whole file: the content goes to a new
// file beside it under a temporary name, unbuffered, every write checked, is synced to the disk
// and only then renamed over the name, and the folder is synced so that the new name survives a
// power cut too. A failure at any step leaves the earlier file as it was and removes the
// temporary file. Nothing is ever written through a link: the temporary file is
// created fresh and exclusively, and the rename replaces the name itself.
namespace Storage {

// Temporary names of this program: ".quorvel-<process id>-<sequence>.part". Unique per process
// and per file (the sequence counts every temporary file the process makes), created exclusively
// so that they never take the place of a file already there, and recognisable, so that those
// left by a process that was killed can be cleaned up.
inline constexpr QStringView TemporaryPrefix = u".quorvel-";
inline constexpr QStringView TemporarySuffix = u".part";
// Whether a bare file name is one of this program's temporary names.
bool IsTemporaryName(QStringView name);
// The process that made the temporary file of that name; nullopt when it is not such a name.
std::optional<qint64> TemporaryOwner(QStringView name);
// A temporary name of this process never handed out before.
QString NewTemporaryName();

// Removes from `folder` the temporary files and folders that a process of this program left when
// it was killed: those of this program's names whose owner no longer runs and that nobody holds
// (a temporary in use is locked by its maker, which also keeps a process of another machine
// writing into a shared folder safe). A temporary folder goes only with the files directly in it
// and when it holds no folder of its own; links are removed as links, never followed. Returns
// how many were removed.
int RemoveStaleTemporaries(const QString& folder);

// Whether commit waits until the content and the new name are on the disk. Without it the rename
// is as atomic while the system runs (a killed program leaves the earlier file or the whole new
// one), but a power cut may leave the new name with a part of its content, or the earlier file.
// Every file of the program is written with Sync::Data.
enum class Sync { Data, None };

// How a copy is watched while it runs on a thread of its own: `cancel` is read between pieces of
// at most a few megabytes (a set flag ends the copy with ECANCELED), `progress` grows by every
// piece copied. Any may be null.
struct CopyWatch
{
    const std::atomic<bool>* cancel = nullptr;
    std::atomic<qint64>* progress = nullptr;
    std::atomic<int>* syncing = nullptr; // counts the copies waiting for the disk at their end
    bool canceled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// The one device through which the program writes its files: the store, the list, the copies,
// the drafts, the PDF and both forms of the table. A QIODevice (unbuffered: every write reaches
// the temporary file at once, so that a failure is seen where it happens), opened write-only.
// Closed or destroyed without commit, it removes its temporary file. With Sync::Data, commit
// returns true only once the content, the rename and the folder's entry are on the disk.
class DurableFile : public QIODevice
{
public:
    explicit DurableFile(const QString& target, Sync sync = Sync::Data);
    ~DurableFile() override; // cancels an uncommitted write
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    // Creates the temporary file beside the target (only WriteOnly is taken). An existing
    // target's permissions carry over, unless newFilePermissions was set. Temporaries that
    // killed programs left in the folder go first.
    bool open(OpenMode mode = WriteOnly) override;
    // The permission bits of the file written, as the system's file creation mask lets them
    // through (as a file made by cp gets them): a copy takes its source's bits, never wider.
    void setNewFilePermissions(unsigned mode) { m_newMode = int(mode & 0777); }
    // Appends all of `bytes`, or fails with the reason.
    bool append(QByteArrayView bytes);
    // Appends the rest of the open descriptor `source` until its end, streaming. `copied`
    // receives the number of bytes copied. A cancel seen by `watch` fails with ECANCELED.
    bool copyFrom(System::Handle source, qint64& copied, const CopyWatch& watch = {});
    // Syncs the content to the disk, renames the temporary file over the target and syncs the
    // folder, so that the new name survives a power cut too.
    bool commit();
    // Removes the temporary file; the target is left as it was.
    void cancel();
    // Without commit, the same as cancel: a file not committed never takes the target's name.
    void close() override;
    bool isSequential() const override { return true; }

    const QString& target() const { return m_target; }
    // The temporary file, for a writer that can only write by name (it must write into this
    // very file, which commit checks, not replace it).
    const QString& temporaryPath() const { return m_temporary; }
    int error() const { return m_errno; }
    // The temporary file could not be created because the folder takes no new files (no
    // permission, or a read-only file system), while the target itself may still be writable.
    bool folderTakesNoNewFiles() const { return m_folderRefused; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool fail(int error);
    bool failWith(int error, const QString& reason);
    // Counts `count` bytes appended; with Sync::Data, starts writing them to the disk once enough
    // have gathered, so that the disk works while the rest is being made and commit's sync only
    // waits for what is left.
    void appended(qint64 count);

    QString m_target;
    Sync m_sync = Sync::Data;
    QString m_temporary;
    System::Handle m_fd = System::NoHandle;
    int m_newMode = -1;       // set: the permission bits of a new file
    qint64 m_appended = 0;    // bytes appended since open
    qint64 m_writtenBack = 0; // of those, the bytes whose writing to the disk has been started
    int m_errno = 0;
    bool m_folderRefused = false;
};

// Syncs the folder `path` itself (its names), so that a file made or renamed in it survives a
// power cut. A file system that cannot sync a folder (it has no such thing to sync) counts as
// synced. Otherwise the problem: "无法将文件夹 …写入磁盘：…", the system's reason its detail.
Result<void> SyncFolder(const QString& path);

struct WriteResult
{
    bool ok = false;
    Problem problem;                    // the reason, not yet tied to the file; empty on success
    bool folderTakesNoNewFiles = false; // see DurableFile::folderTakesNoNewFiles
};

// Writes `bytes` durably to `path` in one call.
WriteResult WriteFileDurably(const QString& path, QByteArrayView bytes);

// Copies the regular file `source` durably to `target`. A source that is not a regular file, or
// that ends before the size it had when the copy began, is refused with the reason.
WriteResult CopyFileDurably(const QString& source, const QString& target, Sync sync = Sync::Data);

struct CopyOptions
{
    Sync sync = Sync::Data;
    // Not empty: the source must be a regular file inside this folder once every link on its
    // way has been resolved (a file of a folder received from elsewhere, whose links may point
    // anywhere); otherwise it is refused with the reason.
    QString within;
    CopyWatch watch;
    bool canceled = false; // out: the copy ended because the watch was cancelled
    qint64 copied = 0;     // out: the bytes copied, also of a copy that failed
};
WriteResult CopyFileDurably(const QString& source, const QString& target, CopyOptions& options);

// Whether `source`, opened as `fd`, is a file inside `folder` once links are resolved; the reason
// when it is not.
std::optional<QString> OutsideFolder(const QString& source, System::Handle fd, const QString& folder);

// Writes all of `bytes` to the descriptor `fd`, trying again after a short write (which then
// reports the reason, as a full disk does). False with errno set on failure.
bool WriteAll(System::Handle fd, QByteArrayView bytes);

} // namespace Storage
