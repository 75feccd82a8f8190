#include "storage/DeclarationFolder.h"

#include "storage/DurableFile.h"
#include "storage/FileSystem.h"
#include "storage/SafeRead.h"
#include "tasks/Tasks.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>
#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace Storage {

namespace {

// The folder being written, under its temporary name, locked while this save holds it.
class TemporaryFolder
{
public:
    ~TemporaryFolder()
    {
        (void)System::Close(m_fd);
    }

    bool make(const QString& directory, int& error)
    {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const QString path = directory + NewTemporaryName();
            if (!System::MakeHeldFolder(path, m_fd)) {
                if (errno == EEXIST)
                    continue;
                error = errno;
                return false;
            }
            m_path = path + u'/';
            return true;
        }
        error = EEXIST;
        return false;
    }

    const QString& path() const { return m_path; }

    // Removes what this save put into the folder, and the folder.
    void remove()
    {
        if (m_path.isEmpty())
            return;
        System::RemoveFolderAndFiles(m_path);
        m_path.clear();
    }

    // Gives the folder `name` in `directory`, or the first of name_2, name_3 ... that nothing has.
    // The name is taken exclusively: a folder, a file or a link there already is never replaced.
    bool putInPlace(const QString& directory, const QString& name, QString& placed, int& error)
    {
        const QString from = m_path.chopped(1);
        for (int n = 1; n <= 1000; ++n) {
            const QString candidate = n == 1 ? name : name + u'_' + QString::number(n);
            if (System::TakeFolderName(m_fd, from, directory + candidate)) {
                placed = directory + candidate + u'/';
                m_path.clear();
                return true;
            }
            if (errno == EEXIST)
                continue;
            error = errno;
            return false;
        }
        error = EEXIST;
        return false;
    }

private:
    QString m_path;
    System::Handle m_fd = System::NoHandle;
};

// The name the folder would take now, for a message about a save that could not put it in place.
QString FreeFolderName(const QString& directory, const QString& name)
{
    for (int n = 1; n <= 1000; ++n) {
        const QString candidate = n == 1 ? name : name + u'_' + QString::number(n);
        const System::Status status = System::StatusOf(directory + candidate, false);
        if (status.error == ENOENT)
            return candidate;
    }
    return name;
}

// How fast the first bytes of a save's copies have to arrive for the rest to be copied several at
// a time: then the source gives them from memory or a fast disk, and the copies are bound by the
// processor, which one copy at a time leaves mostly idle. From a slower source (a USB stick, a
// network share, a disk that seeks) the copies are made one after another, as reading several
// files of one slow medium at once only makes it seek between them, and the progress names one
// file at a time.
constexpr qint64 ProbeBytes = 8LL * 1024 * 1024;
constexpr auto ProbeTime = std::chrono::milliseconds(32); // 8 MiB in 32 ms: 250 MiB/s
constexpr int ParallelCopies = 4;

struct CopyOutcome
{
    int made = 0;
    QStringList failed; // in the order of the request
    bool canceled = false;
};

// Copies every attachment of `request` into `folder`.
CopyOutcome CopyAttachments(const FolderRequest& request, const QString& folder, FolderProgress& progress)
{
    const qsizetype count = request.copies.size();
    struct Done
    {
        bool ok = false;
        QString error;
    };
    std::vector<Done> done(static_cast<std::size_t>(count));
    std::atomic<qsizetype> next{0};
    std::atomic<bool> canceled{false};
    const auto copyOne = [&](qsizetype i) {
        const AttachmentCopy& copy = request.copies.at(i);
        // The progress names the copy begun last.
        int shown = progress.current.load();
        while (shown < int(i + 1) && !progress.current.compare_exchange_weak(shown, int(i + 1))) {
        }
        CopyOptions options;
        // Synced, each copy as it runs: its pieces go to the disk while the next ones are read
        // (the copies of a save run side by side, so their syncs overlap too), and the save says
        // it is done only when every copy would survive a power cut.
        options.sync = Sync::Data;
        options.within = copy.within;
        options.watch.cancel = &progress.cancel;
        options.watch.progress = &progress.bytesDone;
        options.watch.syncing = &progress.syncing;
        Done& outcome = done[static_cast<std::size_t>(i)];
        try {
            const WriteResult copied = CopyFileDurably(copy.source, folder + copy.name, options);
            if (options.canceled)
                canceled = true;
            outcome.ok = copied.ok;
            outcome.error = copied.problem.detail;
        } catch (const std::exception& error) {
            outcome.error = QString::fromLocal8Bit(error.what());
        }
        if (!outcome.ok && !options.canceled) {
            // The bar counts the file as done all the same.
            const System::Status status = System::StatusOf(copy.source, true);
            if (status.kind == System::Kind::Regular && status.size > options.copied)
                progress.bytesDone += status.size - options.copied;
        }
    };
    const auto stopped = [&] { return canceled.load() || progress.cancel.load(std::memory_order_relaxed); };
    const auto copyInTurn = [&] {
        for (qsizetype i; !stopped() && (i = next.fetch_add(1)) < count;)
            copyOne(i);
    };

    // The helpers wait for the first bytes; from a fast source they join in.
    std::atomic<bool> finished{false};
    const auto began = std::chrono::steady_clock::now();
    const auto helper = [&] {
        for (;;) {
            if (finished.load() || stopped() || next.load() >= count)
                return;
            if (progress.bytesDone.load() >= ProbeBytes)
                break;
            if (std::chrono::steady_clock::now() - began > ProbeTime)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        copyInTurn();
    };
    // The helpers are tasks of the program's pool; each is waited for before the copies' outcome
    // is read, also when the copying here throws.
    std::vector<QFuture<void>> helpers;
    struct Joined
    {
        std::vector<QFuture<void>>& tasks;
        std::atomic<bool>& finished;
        ~Joined()
        {
            finished = true;
            for (QFuture<void>& task : tasks)
                task.waitForFinished();
        }
    } joined{helpers, finished};
    for (int n = 1; count > 1 && n < ParallelCopies && n < count; ++n)
        helpers.push_back(Tasks::Start(helper).future);
    copyInTurn();
    finished = true;
    for (QFuture<void>& task : helpers)
        task.waitForFinished();
    helpers.clear();

    CopyOutcome outcome;
    outcome.canceled = stopped();
    for (qsizetype i = 0; i < count; ++i) {
        const Done& copy = done[static_cast<std::size_t>(i)];
        if (copy.ok)
            ++outcome.made;
        else
            outcome.failed << request.copies.at(i).source + u"（"_s + copy.error + u"）"_s;
    }
    return outcome;
}

} // namespace

FolderResult WriteDeclarationFolder(const FolderRequest& request, FolderProgress& progress)
{
    FolderResult result;
    const auto unplaced = [&request]() -> QString {
        return request.directory + FreeFolderName(request.directory, request.folderName) + u'/' + request.fileName;
    };
    const auto canceled = [&progress] { return progress.cancel.load(std::memory_order_relaxed); };

    qint64 total = 0;
    for (const AttachmentCopy& copy : request.copies) {
        const System::Status status = System::StatusOf(copy.source, true);
        if (status.kind == System::Kind::Regular)
            total += status.size;
    }
    progress.bytesTotal = total;

    // What an earlier save that was killed left in this directory goes first.
    (void)RemoveStaleTemporaries(request.directory);
    TemporaryFolder folder;
    int error = 0;
    if (!folder.make(request.directory, error)) {
        result.outcome = FolderResult::Outcome::FolderFailed;
        result.problem = Problem::Because(SystemError(error));
        result.declarationPath = unplaced();
        return result;
    }

    const CopyOutcome copies = CopyAttachments(request, folder.path(), progress);
    if (copies.canceled || canceled()) {
        folder.remove();
        result.outcome = FolderResult::Outcome::Canceled;
        return result;
    }
    const int made = copies.made;
    result.failedCopies = copies.failed;

    progress.writingDeclaration = true;
    const WriteResult written = WriteFileDurably(folder.path() + request.fileName, request.declaration);
    if (canceled()) {
        folder.remove();
        result.outcome = FolderResult::Outcome::Canceled;
        return result;
    }
    // Every file committed into the folder has synced the folder's names with it.
    if (!written.ok && made == 0) {
        // Nothing of the save could be written: no empty folder is left for it.
        folder.remove();
        result.outcome = FolderResult::Outcome::DeclarationFailed;
        result.problem = written.problem;
        result.declarationPath = unplaced();
        return result;
    }

    QString placed;
    if (!folder.putInPlace(request.directory, request.folderName, placed, error)) {
        folder.remove();
        result.outcome = FolderResult::Outcome::FolderFailed;
        result.problem = Problem::Because(SystemError(error));
        result.declarationPath = unplaced();
        return result;
    }
    result.folder = placed;
    result.declarationPath = placed + request.fileName;
    // The folder has its name once the directory's entry for it is on the disk.
    if (written.ok) {
        if (const Result<void> synced = SyncFolder(request.directory); !synced) {
            result.outcome = FolderResult::Outcome::DeclarationFailed;
            result.problem = synced.problem();
            return result;
        }
    }
    if (!written.ok) {
        result.outcome = FolderResult::Outcome::DeclarationFailed;
        result.problem = written.problem;
        return result;
    }
    result.outcome = FolderResult::Outcome::Saved;
    return result;
}

} // namespace Storage
