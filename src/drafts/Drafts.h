#pragma once

#include <QDateTime>
#include <QList>
#include <QLockFile>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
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

// The folder of the drafts: the application's data location followed by "/drafts". It is made
// only when the first draft is written.
QString Folder();
// Points Folder() elsewhere (tests, benchmarks); empty restores the data location.
void SetFolderForTesting(const QString& folder);
// Windows made while this is set keep no drafts and offer none (benchmarks compare with it).
void SetDisabledForTesting(bool disabled);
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
    friend QString KeepAside(Orphan& orphan, const QString& reason, QString& error);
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
// renamed to "<name>.<time>.unrestorable" and `reason` is written beside it into the same name with
// ".txt" added. Returns the new path, or an empty text (with `error`) when the rename failed.
QString KeepAside(Orphan& orphan, const QString& reason, QString& error);

// Why `draft` cannot be restored into a window whose template is `templateStore`; empty when it
// can. A draft must hold the template's records in the template's order, and every value that a
// load reads as a number or a date must read as one, so that filling a window from it cannot stop
// half way.
QString Unrestorable(const TOperateXML& draft, const TOperateXML& templateStore);

// What a declaration file cannot hold but a draft must bring back: the page shown, the table type,
// the attachment rows with the full paths chosen for them, and every input as it stands, those of
// the page not shown and those the save rewrites (a number's trailing zeros) included. A draft keeps
// it in its "attach" record, which every save writes afresh.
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
};
QString EncodeWindowState(const WindowState& state);
// False when `text` is not a window state written by EncodeWindowState.
bool DecodeWindowState(const QString& text, WindowState& state);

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

    // Writes the store's document as this window's draft: the folder is made when needed, the lock
    // is taken when not held yet, the file is replaced atomically (a crash leaves the earlier draft
    // or the new one, never a part) and flushed to the disk with its folder entry. False with the
    // reason in `error`; the earlier draft then stays as it was.
    bool write(TOperateXML& store, QString& error);
    // The same write without holding up the calling thread: the document is made into bytes here,
    // and the lock, the file and its flushing to the disk (which a busy disk can stretch to a
    // good part of a second) happen in a task of the program's pool, one write after another.
    // `done` runs afterwards on the thread of `context` with the outcome, unless the draft has
    // ended since; a write still waiting when a newer one is handed over gives way to it and is
    // never reported. False (with `error`) when the document cannot be made into bytes.
    using WriteDone = std::function<void(bool ok, const QString& error)>;
    bool writeInBackground(TOperateXML& store, QObject* context, WriteDone done, QString& error);
    // Waits until every write handed over has ended.
    void waitForWrites();
    // Ends the draft: a write still waiting is dropped, the one under way is waited for, and the
    // file is removed; the lock stays for the drafts to come.
    void end();
    // Takes over a draft left by an earlier run: it becomes this window's draft, kept until the
    // window ends it, and the earlier run's lock becomes this window's lock.
    void adopt(Orphan&& orphan);

private:
    bool lock(QString& error);
    bool writeBytes(const QByteArray& bytes, QString& error);

    QString m_folder;
    QString m_id;
    std::unique_ptr<QLockFile> m_lock;
    // Counts the drafts this session has ended: a write reports only within the draft it was
    // handed over in.
    std::shared_ptr<std::atomic<quint64>> m_generation;
    class Writer;
    std::unique_ptr<Writer> m_writer; // made with the first write in the background
};

} // namespace Drafts
