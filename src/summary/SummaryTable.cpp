#include "summary/SummaryTable.h"

#include "pdf_data/PdfData.h"
#include "record_store/UnitXML.h"
#include "storage/FileSystem.h"
#include "storage/SavedFileList.h"
#include "summary/SummaryRow.h"
#include "summary/TableWriter.h"
#include "tasks/Tasks.h"
#include "text_rules/Failure.h"
#include "text_rules/TextRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace Summary {
namespace {

struct Result
{
    enum class Status
    {
        Read,
        Skipped,
        Refused
    };
    Status status = Status::Refused;
    // Why a file was not read: the message is the reason the table lists beside the file, the
    // detail the reader's own words within it.
    Problem problem;
    PreparedRow row;
};

const QString OutcomeRefused = u"未能读取"_s;
const QString OutcomeSkipped = u"已跳过"_s;
const QString OutcomeCut = u"已截断"_s;

// A declaration file by its name: *.xml, and the PDFs that carry one (any letter case).
bool IsTableFileName(const QString& name)
{
    return name.endsWith(u".xml"_s, Qt::CaseInsensitive) || name.endsWith(u".pdf"_s, Qt::CaseInsensitive);
}

// The *.xml and *.pdf files in `root` and its subfolders at any depth, appended to `files` (in no
// particular order). Symbolic links to folders are not followed, so that a link cannot lead the
// search in a circle; a subfolder that cannot be opened, or whose listing fails, is passed over
// from there on. Walking a folder of many thousand subfolders is mostly the system's directory
// reads, one folder after the other: the folders are listed by several threads, taking them from
// one list of folders still to look into. Qt's listing opens a folder as the C library's opendir
// does, with no second call on the descriptor: every open, close and descriptor flag of a thread
// takes the lock of the process's descriptor table, for which the readers opening their files wait.
void CollectFolder(const QString& root, int threads, std::vector<QString>& files)
{
    std::mutex mutex;
    std::condition_variable more;
    std::vector<QString> pending{root};
    std::size_t busy = 0; // folders being listed
    std::exception_ptr failure;
    std::vector<std::vector<QString>> found(std::size_t(std::max(threads, 1)));

    // One folder: its declaration files into `into`, its subfolders (not links) into `subfolders`.
    const auto list = [](const QString& folder, std::vector<QString>& into, std::vector<QString>& subfolders) {
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            it.next();
            // The entry's type as the listing gave it: no look at the file for either question.
            const QFileInfo entry = it.fileInfo();
            if (!entry.isSymLink() && entry.isDir()) {
                subfolders.push_back(it.filePath());
                continue;
            }
            if (!IsTableFileName(it.fileName()))
                continue;
            // A link to a regular file counts as the file.
            if (entry.isFile())
                into.push_back(it.filePath());
        }
    };
    const auto work = [&](std::size_t k) {
        std::unique_lock lock(mutex);
        for (;;) {
            more.wait(lock, [&] { return !pending.empty() || busy == 0 || failure; });
            if (pending.empty() || failure)
                return;
            // A few folders at a time while there are many, so that the threads seldom meet at
            // the lock.
            const std::size_t take = std::clamp<std::size_t>(pending.size() / (2 * found.size()), 1, 16);
            std::vector<QString> folders(std::make_move_iterator(pending.end() - std::ptrdiff_t(take)),
                                         std::make_move_iterator(pending.end()));
            pending.resize(pending.size() - take);
            ++busy;
            lock.unlock();
            std::vector<QString> subfolders;
            std::exception_ptr thrown;
            try {
                for (const QString& folder : folders)
                    list(folder, found[k], subfolders);
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            --busy;
            if (thrown && !failure)
                failure = thrown;
            for (QString& subfolder : subfolders)
                pending.push_back(std::move(subfolder));
            if (!subfolders.empty() || busy == 0 || failure)
                more.notify_all();
        }
    };
    std::vector<QFuture<void>> helpers;
    for (std::size_t k = 1; k < found.size(); ++k)
        helpers.push_back(Tasks::Start([&work, k] { work(k); }).future);
    work(0);
    for (QFuture<void>& helper : helpers)
        helper.waitForFinished(); // `work` keeps its exceptions: none comes out here
    if (failure)
        std::rethrow_exception(failure);
    for (const std::vector<QString>& part : found)
        files.insert(files.end(), part.begin(), part.end());
}

// The files to read: each file as named, each folder's *.xml files at any depth (see
// CollectFolder), each once, by path.
std::vector<QString> CollectFiles(const QStringList& paths, int threads)
{
    namespace fs = std::filesystem;
    std::vector<QString> files;
    for (const QString& path : paths) {
        const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        const fs::path folder = Storage::System::NativePath(absolute);
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            // A file named outright is read whatever its name; one that does not exist is refused.
            files.push_back(absolute);
            continue;
        }
        CollectFolder(absolute, threads, files);
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

// Why a file did not load, in the clerk's words first and the reader's detail after it (without
// the file, which has a column of its own).
Problem RefusalOf(const TOperateXML& store, const QString& path)
{
    const QString& detail = store.LastProblem().detail;
    const auto refusal = [&detail](const QString& sentence) {
        return Problem{sentence.arg(detail), detail};
    };
    switch (store.LastLoadFailure()) {
    case TOperateXML::LoadFailure::Read:
        if (!QFileInfo::exists(path))
            return refusal(u"文件不存在（%1）"_s);
        return refusal(u"无法读取文件（%1）"_s);
    case TOperateXML::LoadFailure::Parse:
        return refusal(u"文件已损坏或不是可以安全读取的 XML 文件（%1）"_s);
    case TOperateXML::LoadFailure::Layout:
        return refusal(u"不是申报书文件（%1）"_s);
    case TOperateXML::LoadFailure::None:
        break;
    }
    return refusal(u"无法读取文件（%1）"_s);
}

Result ReadOne(TOperateXML& store, const RowMaker& maker, const TableWriter& writer, const QString& path)
{
    Result result;
    try {
        bool otherPdf = false;
        if (const ::Result<void> loaded = PdfData::LoadDeclarationFile(store, path, &otherPdf); !loaded) {
            // Well-formed XML in another layout is some other kind of file, and so is a PDF that
            // carries no declaration; a file that cannot be read or parsed, or is refused as
            // unsafe, is a declaration that did not load.
            const Problem& problem = loaded.problem();
            if (otherPdf) {
                result.status = Result::Status::Skipped;
                result.problem = Problem::Because(u"不是申报书文件：这个 PDF 文件没有附带申报数据"_s);
            } else if (problem.message != store.LastError()) {
                // The PDF itself failed before the store saw a declaration.
                result.problem =
                    Problem{u"无法读取 PDF 中的申报数据（%1）"_s.arg(problem.detail), problem.detail};
            } else {
                if (store.LastLoadFailure() == TOperateXML::LoadFailure::Layout)
                    result.status = Result::Status::Skipped;
                result.problem = RefusalOf(store, path);
            }
            return result;
        }
        const QStringList missing = maker.MissingRecords(store);
        if (!missing.isEmpty()) {
            result.status = Result::Status::Skipped;
            const QString named = missing.mid(0, 5).join(u"、"_s) + (missing.size() > 5 ? u"……"_s : QString());
            result.problem =
                Problem::Because(u"不是本模板的申报书：缺少 %1 个记录（%2）"_s.arg(missing.size()).arg(named));
            return result;
        }
        if (maker.HoldsNoEnteredValue(store)) {
            // A copy of the empty template (received beside the declarations) is no project.
            result.status = Result::Status::Skipped;
            result.problem = Problem::Because(u"空白申报书：除模板的默认值外没有填写任何内容"_s);
            return result;
        }
        result.status = Result::Status::Read;
        // Turned into the writer's form here, on the reading thread, so that the one writing thread
        // has as little as possible to do.
        result.row = writer.Prepare(maker.Cells(store, QDir::toNativeSeparators(path)));
    } catch (const std::exception& error) {
        result = Result();
        result.problem = Problem::Because(QString::fromUtf8(error.what()));
    }
    return result;
}

// Files are read by readers, tasks of the program's pool, each with a store of its own, and written in path order by
// the calling thread. A reader runs at most `window` files ahead of the writer, so that memory holds
// a bounded number of rows however many declarations there are.
//
// The one writing thread is the part that does not scale with the cores, so it does as little as
// it can: a result stays in its slot after the writer has used it, and is freed by the reader that
// made it (its memory belongs to that reader's allocator arena: freed on any other thread, it took
// that arena's lock, and the lock's cache line went back and forth between the cores, file after
// file); and readers waiting for room are woken by the writer only once a quarter of the window has
// come free, each woken reader waking the next one.
class Pipeline
{
public:
    Pipeline(const std::vector<QString>& files, const RowMaker& maker, const TableWriter& writer, int threads)
        : m_files(files), m_maker(maker), m_writer(writer), m_window(std::size_t(threads) * 8),
          m_wakeRoom(std::max<std::size_t>(1, m_window / 4)), m_slots(m_window), m_spent(std::size_t(threads))
    {
        // At most a window of one reader's results waits to be freed: no allocation under the lock.
        for (std::vector<Result>& spent : m_spent)
            spent.reserve(m_window);
        // Every store is made here, on the calling thread, before any reader starts: making the
        // first store initialises libxml2, which must not happen on several threads at once.
        for (int k = 0; k < threads; ++k)
            m_stores.push_back(std::make_unique<TOperateXML>());
        for (int k = 0; k < threads; ++k)
            m_readers.push_back(Tasks::Start([this, k] { Read(std::size_t(k), *m_stores[std::size_t(k)]); }).future);
    }

    ~Pipeline()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_room.notify_all();
        for (QFuture<void>& reader : m_readers)
            reader.waitForFinished();
    }

    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // The result of file `i`; called for i = 0, 1, 2 ... in order. The result stays valid until the
    // next call (which hands file i's slot back to the readers) or the pipeline's end.
    const Result& Take(std::size_t i)
    {
        std::unique_lock lock(m_mutex);
        // Every file before i has been written: their slots may be filled again.
        m_taken = i;
        Slot& slot = m_slots[i % m_window];
        const bool wake = m_sleepers > 0 && !m_waking && m_taken + m_window - m_next >= m_wakeRoom;
        if (wake)
            m_waking = true;
        if (slot.file != i) {
            m_wanted = i;
            if (wake) {
                lock.unlock();
                m_room.notify_one();
                lock.lock();
            }
            m_ready.wait(lock, [&] { return slot.file == i; });
            m_wanted = NoFile;
            return slot.result;
        }
        lock.unlock();
        if (wake)
            m_room.notify_one();
        return slot.result;
    }

private:
    static constexpr std::size_t NoFile = std::size_t(-1);

    struct Slot
    {
        std::size_t file = NoFile; // the file whose result the slot holds
        Result result;
        std::size_t maker = NoFile; // the reader that made it
    };

    void Read(std::size_t reader, TOperateXML& store)
    {
        std::vector<Result> spent; // this reader's results, written, to be freed here
        spent.reserve(m_window);
        for (;;) {
            std::size_t i = 0;
            bool wakeNext = false;
            spent.clear(); // freed outside the lock, on the thread that made them
            {
                std::unique_lock lock(m_mutex);
                while (!m_stop && m_next < m_files.size() && m_next >= m_taken + m_window) {
                    ++m_sleepers;
                    m_room.wait(lock);
                    --m_sleepers;
                    m_waking = false;
                }
                if (m_stop || m_next >= m_files.size())
                    return;
                std::swap(spent, m_spent[reader]);
                i = m_next++;
                // Room for more: the next sleeper is woken from here, not from the writer.
                if (m_sleepers > 0 && !m_waking && m_next < m_taken + m_window) {
                    m_waking = true;
                    wakeNext = true;
                }
            }
            if (wakeNext)
                m_room.notify_one();
            Result result = ReadOne(store, m_maker, m_writer, m_files[i]);
            bool wanted = false;
            {
                const std::lock_guard lock(m_mutex);
                Slot& slot = m_slots[i % m_window];
                // The slot's earlier result, written already, goes back to the reader that made it.
                if (slot.maker != NoFile)
                    m_spent[slot.maker].push_back(std::move(slot.result));
                slot.result = std::move(result);
                slot.file = i;
                slot.maker = reader;
                wanted = i == m_wanted;
            }
            // The writer waits for one file only; any other one finishing is no news to it.
            if (wanted)
                m_ready.notify_one();
        }
    }

    const std::vector<QString>& m_files;
    const RowMaker& m_maker;
    const TableWriter& m_writer;
    const std::size_t m_window;
    const std::size_t m_wakeRoom; // free slots at which the writer wakes a waiting reader
    std::mutex m_mutex;
    std::condition_variable m_ready; // a slot was filled
    std::condition_variable m_room;  // room for readers, or the readers are to stop
    std::vector<Slot> m_slots;
    std::vector<std::vector<Result>> m_spent; // by reader: its results that the writer is done with
    std::size_t m_next = 0;        // the next file a reader takes
    std::size_t m_taken = 0;       // files the writer is done with
    std::size_t m_wanted = NoFile; // the file the writer waits for
    int m_sleepers = 0;            // readers waiting for a free slot
    bool m_waking = false;         // a waiting reader has been woken and has not yet run
    bool m_stop = false;
    std::vector<std::unique_ptr<TOperateXML>> m_stores;
    std::vector<QFuture<void>> m_readers; // tasks of the program's pool
};

int ThreadCount(int asked, std::size_t files)
{
    int threads = asked > 0 ? asked : int(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, 64);
    return int(std::clamp<std::size_t>(files, 1, std::size_t(threads)));
}

} // namespace

Outcome ExportTable(const Options& options)
{
    Outcome outcome;
    try {
        TOperateXML templateStore;
        if (!templateStore.LoadFromFile(options.templatePath))
            throw Failure(u"无法读取模板：%1"_s.arg(templateStore.LastError()));
        const RowMaker maker(templateStore);

        const QString output = QFileInfo(options.output).absoluteFilePath();
        std::unique_ptr<TableWriter> writer = MakeWriter(output);
        writer->Header(maker.Columns());

        const std::vector<QString> files =
            CollectFiles(options.paths, ThreadCount(options.threads, std::numeric_limits<std::size_t>::max()));
        outcome.found = int(files.size());
        if (!files.empty()) {
            Pipeline pipeline(files, maker, *writer, ThreadCount(options.threads, files.size()));
            for (std::size_t i = 0; i < files.size(); ++i) {
                const Result& result = pipeline.Take(i);
                switch (result.status) {
                case Result::Status::Read:
                    writer->Row(result.row);
                    ++outcome.read;
                    // A text cut at the cell limit is marked in its cell and listed, never cut silently.
                    for (const int column : result.row.cutColumns) {
                        writer->Unread(QDir::toNativeSeparators(files[i]),
                                       u"“%1”一栏超过 %2 个字符，表格中只保留开头部分（单元格末尾已注明）"_s
                                           .arg(maker.Columns().at(std::size_t(column)).description)
                                           .arg(MaxCellCharacters),
                                       OutcomeCut);
                        ++outcome.cut;
                    }
                    break;
                case Result::Status::Skipped:
                    writer->Unread(QDir::toNativeSeparators(files[i]), result.problem.message,
                                   OutcomeSkipped);
                    ++outcome.skipped;
                    break;
                case Result::Status::Refused:
                    writer->Unread(QDir::toNativeSeparators(files[i]), result.problem.message,
                                   OutcomeRefused);
                    ++outcome.refused;
                    break;
                }
                if (options.progress && !options.progress(int(i + 1), outcome.found)) {
                    outcome.canceled = true;
                    return outcome; // the writer goes uncommitted, and with it its temporary files
                }
            }
        }
        writer->Commit();
        outcome.written = true;
        if (QFileInfo(output).suffix().compare(u"csv"_s, Qt::CaseInsensitive) == 0)
            outcome.refusedList = RefusedListPath(output);
    } catch (const Failure& failure) {
        outcome.error = failure.message();
    } catch (const std::exception& error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    return outcome;
}

QStringList SavedFileListPaths(const QString& listPath)
{
    if (!QFileInfo::exists(listPath))
        return {};
    // Read as the chooser reads it, so that the table covers exactly the declarations it lists.
    const Storage::SavedFileList::Lines read = Storage::SavedFileList(listPath).readLines();
    if (!read.ok)
        throw Failure(read.message);
    QStringList paths;
    for (const QString& line : read.lines) {
        const QString path = TextRules::Trim(line);
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

QString OutcomeLine(const Outcome& outcome)
{
    QString line = u"读取 %1 份申报书，跳过 %2 个文件，%3 个文件未能读取"_s.arg(outcome.read)
                       .arg(outcome.skipped)
                       .arg(outcome.refused);
    if (outcome.cut > 0)
        line += u"，%1 个单元格超长被截断"_s.arg(outcome.cut);
    return line;
}

QString MissingPathMessage(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            return u"未能写出汇总表格：找不到“%1”（此文件或文件夹不存在）"_s.arg(QDir::toNativeSeparators(path));
    }
    return {};
}

QString CommandReport(const QString& output, const Outcome& outcome, bool fromList)
{
    if (!outcome.written)
        return u"未能写出汇总表格：%1"_s.arg(outcome.error);
    QString line = u"汇总表格 %1：%2"_s.arg(QDir::toNativeSeparators(QFileInfo(output).absoluteFilePath()),
                                         OutcomeLine(outcome));
    if (!outcome.refusedList.isEmpty())
        line += u"；跳过和未能读取的文件见 %1"_s.arg(QDir::toNativeSeparators(outcome.refusedList));
    if (outcome.found == 0)
        line += fromList ? u"（已保存的申报书列表是空的，表格中没有申报书）"_s
                         : u"（所给的路径中没有 .xml 文件，表格中没有申报书）"_s;
    return line;
}

} // namespace Summary
