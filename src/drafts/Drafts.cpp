#include "drafts/Drafts.h"

#include "declaration/DeclarationCodec.h"
#include "declaration/DeclarationFields.h"
#include "drafts/DraftsTesting.h"
#include "record_store/UnitXML.h"
#include "storage/AppLocations.h"
#include "storage/DurableFile.h"
#include "storage/SafeRead.h"
#include "tasks/Tasks.h"
#include "text_rules/TextRules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace Drafts {

namespace {

bool g_disabled = false;

const QString DraftSuffix = u".xml"_s;
const QString LockSuffix = u".lock"_s;
const QString StateSuffix = u".state"_s;

// The most a draft's document or state file is read of: as much as a load reads of a declaration,
// and room for every input of a window with the most attachment rows a load takes.
constexpr qint64 MaxDocumentBytes = 32LL * 1024 * 1024;
constexpr qint64 MaxStateBytes = 64LL * 1024 * 1024;

QString HashOf(QByteArrayView document)
{
    return QString::fromLatin1(QCryptographicHash::hash(document, QCryptographicHash::Sha256).toHex());
}

QString AttachRecord()
{
    for (const Declaration::Field& field : Declaration::Fields()) {
        if (field.kind == Declaration::FieldKind::AttachmentList)
            return QString::fromUtf16(field.record);
    }
    return QString();
}

// Moves `from` to `to` when it is there; true when nothing is left at `from`.
bool MoveAside(const QString& from, const QString& to)
{
    return !QFileInfo::exists(from) || QFile::rename(from, to);
}

// A renamed or removed file stays so through a power cut once its folder's entry is on the disk.
void SyncFolder(const QString& folder)
{
    (void)Storage::SyncFolder(folder);
}

// The lock comes back not yet taken; the caller calls tryLock and keeps the object for as long as
// it needs the lock.
std::unique_ptr<QLockFile> NewLock(const QString& folder, const QString& id)
{
    auto lock = std::make_unique<QLockFile>(folder + u'/' + id + LockSuffix);
    // A running window keeps its lock for hours: only an owner that no longer runs makes it stale,
    // never its age.
    lock->setStaleLockTime(0);
    return lock;
}

// To be called straight after a failed tryLock, while the lock still holds that attempt's error.
QString LockFailure(const QLockFile& lock, const QString& path)
{
    switch (lock.error()) {
    case QLockFile::LockFailedError:
        return u"草稿锁文件 %1 已被另一个正在运行的程序占用"_s.arg(path);
    case QLockFile::PermissionError:
        return u"无法在文件夹中创建草稿锁文件 %1（没有权限）"_s.arg(path);
    default:
        return u"无法创建草稿锁文件 %1"_s.arg(path);
    }
}

} // namespace

QString Folder()
{
    QString folder = AppLocations::DraftsFolder();
    folder.chop(1);
    return folder;
}

void SetDisabledForTesting(bool disabled)
{
    g_disabled = disabled;
}

// The functions here do not consult the switch themselves; it is up to their callers to ask.
bool Disabled()
{
    return g_disabled;
}

// ---------------------------------------------------------------------------------------------
// Drafts left behind

std::vector<Orphan> FindOrphans(const QString& folder, const QString& ownId)
{
    std::vector<Orphan> orphans;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return orphans;
    // A draft's write killed half way leaves its temporary file beside the drafts.
    (void)Storage::RemoveStaleTemporaries(folder);

    // Every run leaves at most its lock, its draft and a partial write of the draft, all named
    // after the run's id.
    static const QRegularExpression partial(u"^(.+)\\.xml\\.[A-Za-z0-9]{6}$"_s);
    QStringList ids;
    QHash<QString, QStringList> partials;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name.endsWith(DraftSuffix))
            ids << name.chopped(DraftSuffix.size());
        else if (name.endsWith(LockSuffix))
            ids << name.chopped(LockSuffix.size());
        else if (name.endsWith(StateSuffix))
            ids << name.chopped(StateSuffix.size());
        else if (const auto match = partial.match(name); match.hasMatch())
            partials[match.captured(1)] << name;
    }
    ids.removeDuplicates();

    for (const QString& id : std::as_const(ids)) {
        if (id == ownId)
            continue;
        std::unique_ptr<QLockFile> lock = NewLock(folder, id);
        if (!lock->tryLock(0))
            continue; // its window still runs (or the lock cannot be read: leave it alone)
        for (const QString& name : partials.value(id))
            QFile::remove(dir.filePath(name));
        const QFileInfo draft(dir.filePath(id + DraftSuffix));
        if (!draft.isFile()) {
            // A run killed before its first draft, or between the two files of its first write:
            // nothing to offer.
            QFile::remove(dir.filePath(id + StateSuffix));
            lock->unlock();
            continue;
        }
        Orphan orphan;
        orphan.m_id = id;
        orphan.m_path = draft.absoluteFilePath();
        orphan.m_written = draft.lastModified().toLocalTime();
        orphan.m_lock = std::move(lock);
        orphans.push_back(std::move(orphan));
    }
    std::stable_sort(orphans.begin(), orphans.end(),
                     [](const Orphan& a, const Orphan& b) { return a.written() > b.written(); });
    return orphans;
}

bool Discard(Orphan& orphan)
{
    const QString state = StatePathOf(orphan.m_path);
    const bool removed = (!QFileInfo::exists(orphan.m_path) || QFile::remove(orphan.m_path)) &&
                         (!QFileInfo::exists(state) || QFile::remove(state));
    if (orphan.m_lock)
        orphan.m_lock->unlock();
    return removed;
}

Result<QString> KeepAside(Orphan& orphan, const QString& reason)
{
    const QFileInfo draft(orphan.m_path);
    const QString stem = draft.absolutePath() + u'/' + orphan.m_id + u'.' +
                         QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString aside = stem + u".unrestorable"_s;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stem + u'-' + QString::number(n) + u".unrestorable"_s;
    QFile file(orphan.m_path);
    if (!file.rename(aside))
        return Problem{u"无法将草稿 %1 改名为 %2：%3"_s.arg(orphan.m_path, aside, file.errorString()),
                       file.errorString()};
    // Its state goes with it, under a name that no later start takes for a draft's state: left
    // behind, it would be taken for the leftover of a first write and removed.
    (void)MoveAside(StatePathOf(orphan.m_path), aside + u".state.json"_s);
    // The reason beside it; without it the draft is kept all the same.
    (void)Storage::WriteFileDurably(aside + u".txt"_s, QByteArray(reason.toUtf8() + '\n'));
    SyncFolder(draft.absolutePath());
    if (orphan.m_lock)
        orphan.m_lock->unlock();
    return aside;
}

// ---------------------------------------------------------------------------------------------
// The check before a restore

QString Unrestorable(const TOperateXML& draft)
{
    for (const Declaration::Field& field : Declaration::Fields()) {
        const QString record = QString::fromUtf16(field.record);
        try {
            Declaration::Codec::CheckReadable(field, draft.GetValue(record));
        } catch (const Failure& failure) {
            return u"草稿中“%1”（记录“%2”）的值无法读取：%3"_s.arg(QString::fromUtf16(field.caption), record, failure.message());
        }
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// The window's state beside the records

namespace {

QJsonObject WindowStateObject(const WindowState& state)
{
    QJsonArray rows;
    for (const AttachmentRow& row : state.rows)
        rows.append(row.loaded.isEmpty() ? QJsonArray{row.text, row.path} : QJsonArray{row.text, row.path, row.loaded});
    QJsonArray inputs;
    for (const Input& input : state.inputs) {
        const QString flags = (input.hidden ? u"h"_s : QString()) + (input.disabled ? u"d"_s : QString());
        inputs.append(QJsonArray{input.name, input.value, flags});
    }
    QJsonObject object{{u"page"_s, state.page},
                       {u"tableType"_s, state.tableType},
                       {u"rows"_s, rows},
                       {u"inputs"_s, inputs}};
    if (!state.loadedFolder.isEmpty())
        object.insert(u"loadedFolder"_s, state.loadedFolder);
    if (!state.lastFolder.isEmpty())
        object.insert(u"lastFolder"_s, state.lastFolder);
    return object;
}

bool ReadWindowState(const QJsonObject& object, WindowState& state)
{
    const QJsonValue page = object.value(u"page"_s);
    const QJsonValue tableType = object.value(u"tableType"_s);
    const QJsonValue rows = object.value(u"rows"_s);
    if (!page.isDouble() || !tableType.isDouble() || !rows.isArray() || rows.toArray().isEmpty())
        return false;
    WindowState read;
    read.page = page.toInt(-1);
    read.tableType = tableType.toInt(-2);
    if (read.page < 0 || read.page > 1 || read.tableType < -1 || read.tableType > 1)
        return false;
    for (const QJsonValue& row : rows.toArray()) {
        const QJsonArray pair = row.toArray();
        if (!row.isArray() || pair.size() < 2 || pair.size() > 3 || !pair.at(0).isString() || !pair.at(1).isString() ||
            (pair.size() == 3 && !pair.at(2).isString()))
            return false;
        read.rows.append({pair.at(0).toString(), pair.at(1).toString(), pair.at(2).toString()});
    }
    const QJsonValue inputs = object.value(u"inputs"_s);
    if (!inputs.isArray())
        return false;
    for (const QJsonValue& input : inputs.toArray()) {
        const QJsonArray triple = input.toArray();
        if (!input.isArray() || triple.size() != 3 || !triple.at(0).isString() || !triple.at(1).isString() ||
            !triple.at(2).isString())
            return false;
        const QString flags = triple.at(2).toString();
        read.inputs.append({triple.at(0).toString(), triple.at(1).toString(), flags.contains(u'h'),
                            flags.contains(u'd')});
    }
    for (const auto& [key, folder] : {std::pair{u"loadedFolder"_s, &read.loadedFolder},
                                      std::pair{u"lastFolder"_s, &read.lastFolder}}) {
        const QJsonValue value = object.value(key);
        if (!value.isUndefined() && !value.isString())
            return false;
        *folder = value.toString();
    }
    state = std::move(read);
    return true;
}

// The state file: the hash of the document written with it and the window's state, and the same
// of the pair written before, which a write killed after its state and before its document leaves
// on the disk.
const QString DocumentKey = u"document"_s;
const QString WindowKey = u"window"_s;
const QString BeforeKey = u"before"_s;

} // namespace

QString EncodeWindowState(const WindowState& state)
{
    return QString::fromUtf8(QJsonDocument(WindowStateObject(state)).toJson(QJsonDocument::Compact));
}

bool DecodeWindowState(const QString& text, WindowState& state)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && document.isObject() && ReadWindowState(document.object(), state);
}

QString StatePathOf(const QString& draftPath)
{
    return (draftPath.endsWith(DraftSuffix) ? draftPath.chopped(DraftSuffix.size()) : draftPath) + StateSuffix;
}

Result<Draft> ReadDraft(const QString& path)
{
    Draft draft;
    const Storage::ReadResult read = Storage::ReadRegularFile(path, MaxDocumentBytes);
    if (!read.ok()) {
        const QString reason = read.problem.message.isEmpty() ? u"文件过大"_s : read.problem.message;
        return Problem{TOperateXML::LoadFailureText(path, reason), reason};
    }
    draft.document = read.bytes;
    TOperateXML store;
    if (!store.LoadFromBytes(draft.document, path))
        return store.LastProblem();

    const QString statePath = StatePathOf(path);
    if (!QFileInfo::exists(statePath)) {
        // Written by an earlier version: the state in the record the save writes afresh.
        if (!DecodeWindowState(store.GetValue(AttachRecord()), draft.state))
            return Problem::Because(u"草稿中的页面与附件行（记录“%1”）无法读取。"_s.arg(AttachRecord()));
        return draft;
    }
    const Storage::ReadResult stateRead = Storage::ReadRegularFile(statePath, MaxStateBytes);
    QJsonParseError parse{};
    const QJsonObject object =
        stateRead.ok() ? QJsonDocument::fromJson(stateRead.bytes, &parse).object() : QJsonObject();
    const QString hash = HashOf(draft.document);
    for (const QJsonObject& pair : {object, object.value(BeforeKey).toObject()}) {
        if (pair.value(DocumentKey).toString() != hash)
            continue;
        if (ReadWindowState(pair.value(WindowKey).toObject(), draft.state))
            return draft;
        break;
    }
    if (!stateRead.ok() || parse.error != QJsonParseError::NoError) {
        const QString reason = stateRead.ok() ? parse.errorString() : stateRead.problem.message;
        return Problem{u"草稿的页面与附件行（%1）无法读取：%2"_s.arg(statePath, reason), reason};
    }
    return Problem::Because(u"草稿的页面与附件行（%1）不属于这份草稿。"_s.arg(statePath));
}

// ---------------------------------------------------------------------------------------------
// A running window's draft

// The session's writer: a task of the program's pool while there is something to write. It holds
// at most one write waiting: a newer one takes its place, since a draft only ever needs to hold the
// latest state. The session touches its folder, id and lock only while the writer is idle (every
// change of them waits for it first).
class Session::Writer
{
public:
    struct Job
    {
        Bytes bytes;
        // Not owned. It must live until the write has ended and its report is queued; after that,
        // Qt drops the report if the object is destroyed.
        QObject* context = nullptr;
        WriteDone done;
        // Shared, so that a report still queued can read it after the session is gone.
        std::shared_ptr<std::atomic<quint64>> generation;
        quint64 handedIn = 0; // the generation the write was handed over in
    };

    explicit Writer(Session& session) : m_session(session) {}

    ~Writer() { waitUntilIdle(); } // after the write still waiting: the draft keeps the latest state

    void hand(Job job)
    {
        const std::lock_guard<std::mutex> hold(m_mutex);
        m_waiting = std::move(job);
        if (!m_running) {
            // The task writes what waits, and what comes meanwhile, one write after another.
            m_running = true;
            m_task = Tasks::Start([this] { run(); }).future;
        }
    }

    // A write already in progress is not stopped; waitUntilIdle has to follow where that matters.
    void dropWaiting()
    {
        const std::lock_guard<std::mutex> hold(m_mutex);
        m_waiting.reset();
    }

    void waitUntilIdle()
    {
        QFuture<void> task;
        {
            const std::lock_guard<std::mutex> hold(m_mutex);
            task = m_task;
        }
        // The task handed the last write writes every one handed before it.
        task.waitForFinished();
    }

private:
    void run()
    {
        for (;;) {
            Job job;
            {
                const std::lock_guard<std::mutex> hold(m_mutex);
                if (!m_waiting) {
                    m_running = false;
                    return;
                }
                job = std::move(*m_waiting);
                m_waiting.reset();
            }
            Result<void> written;
            try {
                written = m_session.lock();
                if (written)
                    written = m_session.writeBytes(job.bytes);
            } catch (const std::exception& failure) {
                // Reported as any failed write, and tried again; the writer goes on.
                written = Problem::Because(QString::fromLocal8Bit(failure.what()));
            }
            if (job.context && job.done) {
                // Delivered on the context's thread, and only while the draft has not ended since.
                QMetaObject::invokeMethod(
                    job.context,
                    [done = std::move(job.done), generation = job.generation, handedIn = job.handedIn,
                     written] {
                        if (generation->load() == handedIn)
                            done(written);
                    },
                    Qt::QueuedConnection);
            }
        }
    }

    Session& m_session;
    std::mutex m_mutex;
    std::optional<Job> m_waiting;
    bool m_running = false; // a task is writing, or about to
    QFuture<void> m_task;   // the task started last
};

// Touches nothing on disk: the folder and the lock file are made by the first write.
Session::Session(const QString& folder)
    : m_folder(folder), m_id(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_generation(std::make_shared<std::atomic<quint64>>(0))
{
}

Session::~Session()
{
    m_writer.reset(); // the writes handed over end first; the lock goes after them
}

QString Session::path() const
{
    return m_folder + u'/' + m_id + DraftSuffix;
}

bool Session::hasDraft() const
{
    return QFileInfo::exists(path());
}

Result<void> Session::lock()
{
    if (m_lock && m_lock->isLocked())
        return {};
    if (!QDir().mkpath(m_folder))
        return Problem::Because(u"无法创建草稿文件夹 "_s + m_folder);
    m_lock = NewLock(m_folder, m_id);
    if (m_lock->tryLock(0))
        return {};
    return Problem::Because(LockFailure(*m_lock, m_folder + u'/' + m_id + LockSuffix));
}

Result<Session::Bytes> Session::bytesOf(TOperateXML& store, const WindowState& state)
{
    std::optional<QByteArray> document = store.SaveToBytes(path());
    if (!document)
        return store.LastProblem();
    return Bytes{std::move(*document), EncodeWindowState(state)};
}

// Both writes take the same road: the document made into bytes on the caller's thread, then the
// lock and writeBytes, here or on the writer's thread.
Result<void> Session::write(TOperateXML& store, const WindowState& state)
{
    waitForWrites();
    const Result<Bytes> bytes = bytesOf(store, state);
    if (!bytes)
        return bytes.problem();
    if (Result<void> locked = lock(); !locked)
        return locked;
    return writeBytes(*bytes);
}

Result<void> Session::writeInBackground(TOperateXML& store, const WindowState& state, QObject* context,
                                        WriteDone done)
{
    Result<Bytes> bytes = bytesOf(store, state);
    if (!bytes)
        return bytes.problem();
    if (!m_writer)
        m_writer = std::make_unique<Writer>(*this);
    m_writer->hand({std::move(*bytes), context, std::move(done), m_generation, m_generation->load()});
    return {};
}

void Session::waitForWrites()
{
    if (m_writer)
        m_writer->waitUntilIdle();
}

// The state first, naming the pair on the disk as the one before it, then the document: killed
// between the two, the disk holds the earlier document and a state that still gives its state.
Result<void> Session::writeBytes(const Bytes& bytes)
{
    const QString hash = HashOf(bytes.document);
    QJsonObject state{{DocumentKey, hash},
                      {WindowKey, QJsonDocument::fromJson(bytes.state.toUtf8()).object()}};
    if (!m_writtenHash.isEmpty())
        state.insert(BeforeKey, QJsonObject{{DocumentKey, m_writtenHash},
                                            {WindowKey, QJsonDocument::fromJson(m_writtenState.toUtf8()).object()}});
    const QString statePath = StatePathOf(path());
    Storage::WriteResult written =
        Storage::WriteFileDurably(statePath, QJsonDocument(state).toJson(QJsonDocument::Compact));
    if (!written.ok)
        return Problem{TOperateXML::SaveFailureText(statePath, written.problem.message),
                       written.problem.message};
    // A document the disk holds already (only the window's state changed) is not written again.
    if (hash != m_writtenHash || !QFileInfo::exists(path())) {
        const QString target = path();
        written = Storage::WriteFileDurably(target, bytes.document);
        if (!written.ok)
            return Problem{TOperateXML::SaveFailureText(target, written.problem.message),
                           written.problem.message};
    }
    // The durable writes have synced the folder with the files' new names.
    m_writtenHash = hash;
    m_writtenState = bytes.state;
    return {};
}

void Session::end()
{
    // Whatever the writer still reports belongs to the draft that ends here.
    m_generation->fetch_add(1);
    if (m_writer) {
        m_writer->dropWaiting();
        m_writer->waitUntilIdle();
    }
    const bool removed = QFile::remove(path());
    if (QFile::remove(StatePathOf(path())) || removed)
        SyncFolder(m_folder);
    m_writtenHash.clear();
    m_writtenState.clear();
}

void Session::adopt(Orphan&& orphan)
{
    end();
    if (m_lock)
        m_lock->unlock();
    m_folder = QFileInfo(orphan.m_path).absolutePath();
    m_id = orphan.m_id;
    m_lock = std::move(orphan.m_lock);
    // The draft taken over is the pair on the disk that the next write names as the one before.
    if (const Result<Draft> draft = ReadDraft(orphan.m_path)) {
        m_writtenHash = HashOf(draft->document);
        m_writtenState = EncodeWindowState(draft->state);
    }
    orphan.m_path.clear();
}

} // namespace Drafts
