#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLockFile>
#include <QString>

#include "text_rules/Problem.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class TOperateXML;

// Drafts of declarations that have not been saved. While a window holds unsaved changes it keeps
// a draft: a declaration file written through the record store, durably and atomically, into a
// folder of the user's own data. Each running window holds a lock of its own beside its draft, so
// that a program started later tells the drafts of running windows (locked) from those left by
// runs that were killed or crashed (the lock's owner no longer runs). A draft ends when the window
// ends normally or its declaration is saved or cleared; one that is still there at the next start
// is the trace of an end that nobody chose.
namespace Drafts {

// The folder of the drafts: the application's data location (which follows XDG_DATA_HOME)
// followed by "/drafts". It is made only when the first draft is written.
QString Folder();
// True while a benchmark or a test keeps windows from drafting (DraftsTesting.h).
bool Disabled();

// A draft left by a run that no longer runs. While this object lives it holds that run's lock, so
// that no other program starting now offers the same draft.
class Orphan
{
public:
    QString path() const { return m_path; }
    // When the draft was last written (the file's modification time), in local time.
    QDateTime written() const { return m_written; }

private:
    friend class Session;
    friend std::vector<Orphan> FindOrphans(const QString& folder, const QString& ownId);
    friend bool Discard(Orphan& orphan);
    friend Result<QString> KeepAside(Orphan& orphan, const QString& reason);
    QString m_id;
    QString m_path;
    QDateTime m_written;
    std::unique_ptr<QLockFile> m_lock;
};

// Drafts in `folder` whose runs no longer run, the newest first, each with its lock now held.
// Locks and partial writes left by such runs without a draft are removed on the way. `ownId`
// (a running session's id) is never returned.
std::vector<Orphan> FindOrphans(const QString& folder = Folder(), const QString& ownId = QString());

// Removes the orphan's draft and releases its lock. False when the file could not be removed.
bool Discard(Orphan& orphan);
// Moves a draft that cannot be restored out of the way of later starts, never deleting it: it is
// renamed to "<name>.<time>.unrestorable", its state to that name with ".state.json" added, and
// `reason` is written beside it into the same name with ".txt" added. Returns the new path, or the
// problem ("无法将草稿 … 改名为 …：…") when the rename failed.
Result<QString> KeepAside(Orphan& orphan, const QString& reason);

// What a declaration file cannot hold but a draft must bring back: the page shown, the table type,
// the attachment rows with the full paths chosen for them, the folder of the declaration the window
// was loaded from, and every input as it stands, those of the page not shown and those the save
// rewrites (a number's trailing zeros) included. A draft keeps it in a file of its own beside the
// document (StatePathOf); a draft of an earlier version kept it in its "attach" record.
struct AttachmentRow
{
    QString text; // the row's edit as shown
    QString path; // the file chosen for the row, full path; empty when none
    // The entry as a load gave it, while the row still holds it; empty for a file the user chose.
    QString loaded;
};
struct Input
{
    QString name;  // the control's object name
    QString value; // an edit's or memo's text, a list's position, a date picker's "YYYY-MM-DD"
    bool hidden = false;
    bool disabled = false;
};
struct WindowState
{
    int page = 0;
    int tableType = -1;
    QList<AttachmentRow> rows; // row 0 first; never empty once read
    QList<Input> inputs;
    // The folder of the declaration the window was loaded from (its rows' loaded files may only be
    // taken from inside it); empty when nothing was loaded.
    QString loadedFolder;
    // The folder of the declaration loaded or saved last, where an export proposes its file; empty
    // before the first.
    QString lastFolder;
};
QString EncodeWindowState(const WindowState& state);
// False when `text` is not a window state written by EncodeWindowState.
bool DecodeWindowState(const QString& text, WindowState& state);

// The file beside the draft `draftPath` that holds the window's state.
QString StatePathOf(const QString& draftPath);

// A draft as the next start reads it: the document, byte for byte as it was written, and the
// window's state written with it.
struct Draft
{
    QByteArray document;
    WindowState state;
};
// Reads the draft at `path` and the state that belongs to its document. The state file names the
// document it was written for and the one written before it: a run killed between the two files of
// a write leaves the earlier document beside the newer state, which still holds that document's
// state. A draft without a state file is one of an earlier version, whose state stands in its
// "attach" record. The problem when the draft cannot be read or no state belongs to it.
Result<Draft> ReadDraft(const QString& path);

// Why the document of a draft, loaded into `draft`, cannot be restored; empty when it can. Every
// value that a load reads as a number or a date must read as one, so that filling a window from it
// cannot stop half way.
QString Unrestorable(const TOperateXML& draft);

// One running window's draft.
class Session
{
public:
    explicit Session(const QString& folder = Folder());
    ~Session(); // finishes the writes handed over, releases the lock and leaves the draft where it is
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    QString id() const { return m_id; }
    QString folder() const { return m_folder; }
    QString path() const;
    bool hasDraft() const;

    // Writes the store's document, as the store serialises it (its own encoding, record order and
    // names), and `state` as this window's draft: the folder is made when needed, the lock is taken
    // when not held yet, and each of the two files is replaced atomically and flushed to the disk
    // with its folder entry, the state first; whatever instant a crash comes at, ReadDraft finds a
    // document and the state written with it. Otherwise the problem; the earlier draft then stays
    // as it was.
    Result<void> write(TOperateXML& store, const WindowState& state);
    // The same write without holding up the calling thread: the document is made into bytes here,
    // and the lock, the files and their flushing to the disk (which a busy disk can stretch to a
    // good part of a second) happen in a task of the program's pool, one write after another.
    // `done` runs afterwards on the thread of `context` with the outcome, unless the draft has
    // ended since; a write still waiting when a newer one is handed over gives way to it and is
    // never reported. The problem when the document cannot be made into bytes.
    using WriteDone = std::function<void(const Result<void>& written)>;
    Result<void> writeInBackground(TOperateXML& store, const WindowState& state, QObject* context,
                                   WriteDone done);
    // Waits until every write handed over has ended.
    void waitForWrites();
    // Ends the draft: a write still waiting is dropped, the one under way is waited for, and the
    // files are removed; the lock stays for the drafts to come.
    void end();
    // Takes over a draft left by an earlier run: it becomes this window's draft, kept until the
    // window ends it, and the earlier run's lock becomes this window's lock.
    void adopt(Orphan&& orphan);

private:
    // What one write puts on the disk: the document's bytes and the window's state (encoded).
    struct Bytes
    {
        QByteArray document;
        QString state;
    };
    Result<void> lock();
    Result<Bytes> bytesOf(TOperateXML& store, const WindowState& state);
    Result<void> writeBytes(const Bytes& bytes);

    QString m_folder;
    QString m_id;
    std::unique_ptr<QLockFile> m_lock;
    // Counts the drafts this session has ended: a write reports only within the draft it was
    // handed over in.
    std::shared_ptr<std::atomic<quint64>> m_generation;
    // The document hash and state of the pair last written whole, which the next state file names
    // as the one before it; touched only by the write under way (or while none is).
    QString m_writtenHash;
    QString m_writtenState;
    class Writer;
    std::unique_ptr<Writer> m_writer; // made with the first write in the background
};

} // namespace Drafts
