#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

// The list of saved declarations (SavePath.txt): a text file with one full path of a declaration
// file per line, each line ended by CR LF, in the order in which the paths were first saved, each
// path standing in it once (lines compared after trimming).
//
// Lines are bytes. The program writes its paths in UTF-8; a line in another encoding (a list
// brought over from an older system) is kept byte for byte whenever the list is written, and
// compared byte for byte. Read for display, each line is decoded as UTF-8, bytes that do not
// decode becoming replacement characters; a line the program wrote reads back as the path it wrote.
namespace Storage {

// How a line ended in the file.
enum class LineEnd { CrLf, Lf, Cr, None };

// Splits a text fed in pieces into lines: a line ends at CR LF, at a lone LF or at a lone CR; the
// last line needs no end, and a line end at the very end starts no further line. `line` is called
// once per line with its bytes (valid only during the call) and how it ended.
class LineSplitter
{
public:
    using LineHandler = std::function<void(QByteArrayView line, LineEnd end)>;
    explicit LineSplitter(LineHandler line) : m_line(std::move(line)) {}
    void feed(QByteArrayView chunk);
    void finish();

private:
    LineHandler m_line;
    QByteArray m_carry;      // the start of a line that continues in the next piece
    bool m_pendingCr = false; // the last piece ended with a CR, which may be the start of CR LF
};

// Every line of `text`, as the list file holds them (for tests and small texts).
QList<QByteArray> SplitLines(QByteArrayView text);

// The line without its leading and trailing bytes of code 32 or less (blanks, control characters).
QByteArrayView TrimmedLine(QByteArrayView line);

class SavedFileList
{
public:
    // A list larger than this is not read: no real list comes near it, and reading it whole for
    // the chooser would take memory without bound.
    static constexpr qint64 MaxBytes = 256LL * 1024 * 1024;

    explicit SavedFileList(QString path);
    const QString& path() const { return m_path; }

    struct Lines
    {
        bool ok = false;
        QStringList lines;    // every line, blank ones included, decoded as UTF-8
        QString reason;       // why the list could not be read
        QString message;      // the whole message, naming the list
    };
    // Reads every line of the list. A missing list, one that is not a regular file, or one that
    // cannot be read fails with the reason.
    Lines readLines() const;

    struct Streamed
    {
        bool ok = false;
        QString reason;  // why the list could not be read
        QString message; // the whole message, naming the list
    };
    // Reads the list piece by piece and calls `line` once per line with its bytes (valid only
    // during the call), with the same checks and messages as readLines, for a reader that keeps
    // the lines in a form of its own (the chooser keeps a million lines in little more than their
    // size). The lines before a failure have been handed over.
    Streamed streamLines(const std::function<void(QByteArrayView line)>& line) const;

    struct Remembered
    {
        enum class Outcome { Appended, AlreadyListed, Failed };
        Outcome outcome = Outcome::Failed;
        QString reason;  // why the list was not updated: the system's reason, or the lock's
        QString message; // the whole message, naming the list ("无法写入文件 ……：reason")
        bool ok() const { return outcome != Outcome::Failed; }
    };
    // Adds `declarationPath` as the list's last line unless a line equal to it after trimming is
    // there already, holding the list's lock (another program saving at the same time waits).
    // The lines already there stay as they are; the list is rewritten only where a line end is not
    // CR LF, and then atomically. A failure leaves the list as it was. A list that is a symbolic
    // link is updated where it points, under the lock beside that file, extended in place with
    // its line ends as they are; a link that points nowhere fails with the reason.
    Remembered remember(const QString& declarationPath) const;

    struct Forgotten
    {
        bool ok = false;
        int removed = 0; // the lines taken out
        QString reason;
        QString message; // the whole message, naming the list ("无法写入文件 ……：reason")
    };
    // Takes every line equal to `line` after trimming out of the list (an entry whose declaration is
    // gone), holding the list's lock. The other lines stay byte for byte, each ended by CR LF; the
    // list is rewritten atomically, and a failure leaves it as it was.
    Forgotten forget(QByteArrayView line) const;

    // How long remember waits for another program holding the list's lock.
    static int lockTimeoutMilliseconds();
    // The lock file beside the list.
    QString lockPath() const;

private:
    // remember on the file itself; `keepLineEnds`: only ever extended in place, the new line ended
    // as the list's lines are (a list the user linked to, kept elsewhere).
    Remembered update(const QString& declarationPath, bool keepLineEnds) const;

    QString m_path;
};

} // namespace Storage
