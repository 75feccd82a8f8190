#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QPrinter;

// The one seam through which every modal dialog of the program passes: message boxes, the plain
// message dialog, the error report, the file dialogs and the program's own modal dialogs.
// The program uses the real Qt dialogs; a test installs a DialogRecorder that records every
// request and answers from a queue. No code outside this folder calls QMessageBox or QFileDialog.
namespace Platform {

enum class MsgIcon
{
    None,
    Information,
    Warning,
    Question,
    Stop
};
enum class MsgButtons
{
    Ok,
    YesNo
};
enum class MsgResult
{
    Ok,
    Yes,
    No,
    Cancel
};

// A modal progress window opened by a long command: a label, a bar showing done of total, and the
// button "取消". The command drives it: it sets the label and the progress as it goes, asks whether
// the user has cancelled, and closes it when done (destroying it closes it as well). Totals are
// counts of anything (files, bytes), 64-bit.
class ProgressDialog
{
public:
    virtual ~ProgressDialog() = default;
    virtual void setLabel(const QString& text) = 0;
    // Shows `done` of `total` and lets the window answer the user meanwhile. False once the user has
    // cancelled (then and at every later call).
    virtual bool setProgress(qint64 done, qint64 total) = 0;
    virtual bool wasCanceled() const = 0;
    virtual void close() = 0;
};

class DialogProvider
{
public:
    virtual ~DialogProvider() = default;

    // A system message box without owner window.
    virtual MsgResult messageBox(const QString& text, const QString& caption, MsgIcon icon,
                                 MsgButtons buttons) = 0;
    // The plain message dialog: application title as caption, no icon, one OK button.
    virtual void showMessage(const QString& text) = 0;
    // The default error report for an error that escaped an event handler: application title,
    // stop icon, the text with a full stop added (see ErrorReportText).
    virtual void errorReport(const QString& text) = 0;
    // File-open dialog; `filter` in the "description|pattern" form ("*.*|*.*"). Empty optional on cancel.
    virtual std::optional<QString> openFileName(const QString& filter, const QString& initialDir) = 0;
    // Folder dialog: an existing folder. Empty optional on cancel.
    virtual std::optional<QString> folderName(const QString& initialDir) = 0;
    // File-save dialog; returns the chosen full file name, empty optional on cancel.
    virtual std::optional<QString> saveFileName(const QString& filter, const QString& initialDir,
                                                const QString& proposedName) = 0;
    // File-save dialog for a file that the program writes under the name chosen (an export): asks
    // before an existing file is replaced. Empty optional on cancel.
    virtual std::optional<QString> exportFileName(const QString& filter, const QString& initialDir,
                                                  const QString& proposedName) = 0;
    // The print dialog for `printer`: the user picks the printer and its settings, which are set
    // on `printer`. False on cancel.
    virtual bool printDialog(QPrinter& printer) = 0;
    // The print preview of `printer`'s pages, painted by `paint` whenever the preview needs them;
    // the user may print from it. True when the user printed.
    virtual bool printPreviewDialog(QPrinter& printer, const std::function<void(QPrinter&)>& paint) = 0;
    // Runs a modal dialog of the program (QDialog::exec) and returns its result code.
    virtual int execModal(QDialog& dialog) = 0;
    // Opens a progress window with `caption` and `label` for a command of `total` steps. It appears
    // only once the command has taken `showAfterMs` milliseconds, so that a short one shows nothing.
    virtual std::unique_ptr<ProgressDialog> openProgress(const QString& caption, const QString& label,
                                                         qint64 total, int showAfterMs) = 0;
};

// The provider in force: the real one unless a test has installed another.
DialogProvider& Dialogs();
// Installs `provider` (not owned); nullptr restores the real dialogs.
void SetDialogProvider(DialogProvider* provider);

// The error report's text: a full stop is added unless the text is empty or its last character
// is a full stop or sorts before it (as "!" does).
QString ErrorReportText(const QString& text);

// Converts a "description|pattern|description|pattern" filter into Qt's "description (pattern);;..." form.
QString QtFilterFromPairs(const QString& filter);

// Shorthands for the program's own messages.
void InfoBox(const QString& text);    // caption "提示", information icon, OK
void WarningBox(const QString& text); // caption "提示", warning icon, OK

} // namespace Platform
