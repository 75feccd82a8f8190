#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "text_rules/Problem.h"

#include <atomic>

// Writing one declaration folder: the declaration file and the copies of its attachments, in a
// folder of its own inside a chosen directory. Everything is written into a fresh temporary folder
// there (one of this program's temporary names, made exclusively), which takes its name only when
// complete; the name is taken exclusively too, and when another folder has it already the next
// free one with a suffix ("_2", "_3" ...). So two saves never share a folder, nothing is ever
// written into a folder or through a link that was there before, a cancelled save leaves nothing,
// and a save killed half-way leaves only a temporary folder, which the next save into the same
// directory removes. Runs on any thread; Qt Core only.
namespace Storage {

// Shared between the thread that writes the folder and the one that shows its progress.
struct FolderProgress
{
    std::atomic<bool> cancel{false};   // set by the window: stop as soon as possible
    std::atomic<qint64> bytesDone{0};  // of all attachments together
    std::atomic<qint64> bytesTotal{0}; // their sizes, known once the writing has begun
    std::atomic<int> current{0};       // the attachment being copied, from 1; 0 before the first
    std::atomic<int> syncing{0};       // copies whose last bytes are being written to the disk
    std::atomic<bool> writingDeclaration{false};
};

struct AttachmentCopy
{
    QString source;
    QString name;   // the copy's name in the folder
    QString within; // not empty: the source must be a regular file inside this folder (links resolved)
};

struct FolderRequest
{
    QString directory;  // the directory chosen, ending in "/"
    QString folderName; // the declaration folder's name
    QString fileName;   // the declaration file's name
    QByteArray declaration;
    QList<AttachmentCopy> copies;
};

struct FolderResult
{
    enum class Outcome
    {
        Saved,             // the folder is in place with the declaration file
        FolderFailed,      // no folder could be made: nothing was written
        DeclarationFailed, // the folder is in place with the copies, without the declaration file
                           // (or with it, but its name could not be put on the disk: `problem`)
        Canceled           // nothing of this save is left
    };
    Outcome outcome = Outcome::FolderFailed;
    QString folder;          // the folder in place, ending in "/" (Saved, DeclarationFailed)
    QString declarationPath; // folder + fileName; where it would have gone when not in place
    QStringList failedCopies; // each attachment not copied: "source（reason）", in order
    Problem problem;          // FolderFailed, DeclarationFailed: the reason, the caller words the message
};

FolderResult WriteDeclarationFolder(const FolderRequest& request, FolderProgress& progress);

} // namespace Storage
