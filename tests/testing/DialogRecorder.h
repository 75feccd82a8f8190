#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QPair>
#include <functional>
#include <memory>

// A DialogProvider for tests: keeps every request in order and answers from a queue.
// A request for which no answer was queued is recorded as unexpected and answered with the
// dialog's neutral answer (OK, No, cancel; a modal dialog is rejected without being shown);
// tests check `unexpected()` is empty. The plain message and the error report have nothing to
// answer: they are recorded, never unexpected, and tests assert them through `messages()`.
// Installing and removing is scoped: the recorder installs itself on construction and restores
// the previous provider on destruction.
namespace Platform {

struct DialogRequest
{
    enum class Kind
    {
        MessageBox,
        ShowMessage,
        ErrorReport,
        OpenFile,
        SaveFile,
        ExportFile,
        Print,
        PrintPreview,
        Modal,
        Progress,
        Folder
    };
    Kind kind = Kind::MessageBox;
    QString text;    // message text; for file dialogs the filter
    QString caption; // message box caption
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    QString initialDir;   // file dialogs
    QString proposedName; // save and export dialogs
    QString dialogName;   // Modal: the dialog's objectName
};

// What a command did with a progress window (Kind::Progress: its caption and first label are in the
// request as well).
struct ProgressRecord
{
    QString caption;
    QStringList labels;                 // the first label and every one set later, in order
    qint64 total = 0;                   // the total it was opened with
    int showAfterMs = 0;
    QList<QPair<qint64, qint64>> steps; // every setProgress: done, total
    bool canceled = false;              // the recorder answered "取消"
    bool closed = false;                // closed by the command (or destroyed)
};

class DialogRecorder : public DialogProvider
{
public:
    DialogRecorder();
    ~DialogRecorder() override;
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    // Answers, consumed in order by the kind of request they answer.
    void answerMessage(MsgResult result);                  // next message box
    void answerOpen(std::optional<QString> path);          // next file-open dialog
    void answerFolder(std::optional<QString> path);        // next folder dialog
    void answerSave(std::optional<QString> path);          // next file-save dialog
    void answerExport(std::optional<QString> path);        // next export file dialog
    // Next print dialog: act on the printer (set its output, say), return whether it was accepted.
    void answerPrint(std::function<bool(QPrinter&)> action);
    // Next print preview: act on the printer and the preview's painting, return whether the user printed.
    void answerPreview(std::function<bool(QPrinter&, const std::function<void(QPrinter&)>&)> action);
    void answerModal(std::function<int(QDialog&)> action); // next modal dialog: act on it, return its result
    // Next progress window: the user presses "取消" at its `cancelAtStep`-th setProgress (from 1).
    // A progress window without an answer runs to its end; it is never unexpected.
    void answerProgress(int cancelAtStep);
    // From now on a message box or a plain message takes the activation as a real one does: a window of its own is
    // shown and made active while the box is asked, and closed when it is answered; the window
    // that asked becomes active again only once the caller has returned (as the desktop gives it
    // back), so the focus that the caller sets comes with the window's activation.
    void messageBoxesTakeActivation() { m_boxesTakeActivation = true; }

    const QList<DialogRequest>& requests() const { return m_requests; }
    QList<DialogRequest> takeRequests();
    // Texts of every message-like request (message box, plain message, error report), in order.
    QStringList messages() const;
    const QList<DialogRequest>& unexpected() const { return m_unexpected; }
    // Every progress window opened, in order; kept up to date while the command runs.
    QList<ProgressRecord> progressWindows() const;
    void clear();

    MsgResult messageBox(const QString& text, const QString& caption, MsgIcon icon,
                         MsgButtons buttons) override;
    void showMessage(const QString& text) override;
    void errorReport(const QString& text) override;
    std::optional<QString> openFileName(const QString& filter, const QString& initialDir) override;
    std::optional<QString> folderName(const QString& initialDir) override;
    std::optional<QString> saveFileName(const QString& filter, const QString& initialDir,
                                        const QString& proposedName) override;
    std::optional<QString> exportFileName(const QString& filter, const QString& initialDir,
                                          const QString& proposedName) override;
    bool printDialog(QPrinter& printer) override;
    bool printPreviewDialog(QPrinter& printer, const std::function<void(QPrinter&)>& paint) override;
    int execModal(QDialog& dialog) override;
    std::unique_ptr<ProgressDialog> openProgress(const QString& caption, const QString& label, qint64 total,
                                                 int showAfterMs) override;

private:
    DialogProvider* m_previous = nullptr;
    QList<DialogRequest> m_requests;
    QList<DialogRequest> m_unexpected;
    QQueue<MsgResult> m_messageAnswers;
    QQueue<std::optional<QString>> m_openAnswers;
    QQueue<std::optional<QString>> m_folderAnswers;
    QQueue<std::optional<QString>> m_saveAnswers;
    QQueue<std::optional<QString>> m_exportAnswers;
    QQueue<std::function<bool(QPrinter&)>> m_printAnswers;
    QQueue<std::function<bool(QPrinter&, const std::function<void(QPrinter&)>&)>> m_previewAnswers;
    QQueue<std::function<int(QDialog&)>> m_modalAnswers;
    bool m_boxesTakeActivation = false;
    void TakeActivationIfAsked() const;
    QQueue<int> m_progressAnswers;
    // Shared with the windows handed out, which may outlive a clear().
    QList<std::shared_ptr<ProgressRecord>> m_progress;
};

} // namespace Platform
