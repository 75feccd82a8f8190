/*
 * Takes the place of the program's dialogs in a test: requests are written down and answered from
 * queues filled beforehand, without a user. Each request is recorded first and then takes the
 * oldest answer of its own kind, so order matters within a kind but not between kinds. When a
 * question, file, print or modal dialog finds no answer, it is also noted as unexpected and gets a
 * cautious reply such as No or cancelled. Progress windows write into records shared with the
 * recorder, which can be read during the work and after the window is gone. The recorder is the
 * dialog provider from construction to destruction.
 */
#include "testing/DialogRecorder.h"

#include <QDebug>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace Platform {

// Dialogs() is read in the initializer, before this object becomes the provider; read later,
// m_previous would point to the recorder itself. Recorders may nest, but must be destroyed in
// reverse order.
DialogRecorder::DialogRecorder() : m_previous(&Dialogs())
{
    SetDialogProvider(this);
}

DialogRecorder::~DialogRecorder()
{
    // An answer left over means the test expected a dialog that never came.
    if (!m_messageAnswers.isEmpty() || !m_openAnswers.isEmpty() || !m_saveAnswers.isEmpty() ||
        !m_exportAnswers.isEmpty() || !m_printAnswers.isEmpty() || !m_previewAnswers.isEmpty() ||
        !m_modalAnswers.isEmpty() || !m_progressAnswers.isEmpty() || !m_folderAnswers.isEmpty())
        qWarning("DialogRecorder: answers left unused (messages %d, open %d, save %d, export %d, print %d, "
                 "preview %d, modal %d, progress %d, folder %d)",
                 int(m_messageAnswers.size()), int(m_openAnswers.size()), int(m_saveAnswers.size()),
                 int(m_exportAnswers.size()), int(m_printAnswers.size()), int(m_previewAnswers.size()),
                 int(m_modalAnswers.size()), int(m_progressAnswers.size()), int(m_folderAnswers.size()));
    // Must happen on every destruction, or the program would go on asking an object that no longer
    // exists.
    SetDialogProvider(m_previous);
}

// One answer serves one box, first in, first out.
void DialogRecorder::answerMessage(MsgResult result)
{
    m_messageAnswers.enqueue(result);
}

// std::nullopt stands for a user who cancels. It counts as an answer, so the request is not listed
// as unexpected.
void DialogRecorder::answerOpen(std::optional<QString> path)
{
    m_openAnswers.enqueue(std::move(path));
}

void DialogRecorder::answerFolder(std::optional<QString> path)
{
    m_folderAnswers.enqueue(std::move(path));
}

void DialogRecorder::answerSave(std::optional<QString> path)
{
    m_saveAnswers.enqueue(std::move(path));
}

void DialogRecorder::answerExport(std::optional<QString> path)
{
    m_exportAnswers.enqueue(std::move(path));
}

// The action runs in place of the preview. It receives the printer and the program's paint
// callback, which it can call to draw the pages, and its result becomes the dialog's.
void DialogRecorder::answerPreview(std::function<bool(QPrinter&, const std::function<void(QPrinter&)>&)> action)
{
    m_previewAnswers.enqueue(std::move(action));
}

void DialogRecorder::answerPrint(std::function<bool(QPrinter&)> action)
{
    m_printAnswers.enqueue(std::move(action));
}

// The action gets the live dialog, so it can fill in fields or press buttons; the number it
// returns is handed back as the dialog's result code. The recorder itself does not show the
// dialog.
void DialogRecorder::answerModal(std::function<int(QDialog&)> action)
{
    m_modalAnswers.enqueue(std::move(action));
}

// Steps count from 1, and zero or less never cancels. Each window opened takes one entry, so
// cancelling only the second window at its third step needs 0 queued first, then 3.
void DialogRecorder::answerProgress(int cancelAtStep)
{
    m_progressAnswers.enqueue(cancelAtStep);
}

// Returns copies: steps reported later do not appear in a list already taken.
QList<ProgressRecord> DialogRecorder::progressWindows() const
{
    QList<ProgressRecord> records;
    for (const auto& record : m_progress)
        records.append(*record);
    return records;
}

// Empties the request list, so messages() starts afresh too; the unexpected requests and the
// progress records stay.
QList<DialogRequest> DialogRecorder::takeRequests()
{
    return std::exchange(m_requests, {});
}

// Picks by kind because other requests use the text field as well: a save dialog keeps its filter
// there, a progress window its label.
QStringList DialogRecorder::messages() const
{
    QStringList texts;
    for (const DialogRequest& request : m_requests) {
        switch (request.kind) {
        case DialogRequest::Kind::MessageBox:
        case DialogRequest::Kind::ShowMessage:
        case DialogRequest::Kind::ErrorReport:
            texts.append(request.text);
            break;
        default:
            break;
        }
    }
    return texts;
}

// Drops unused answers too, so the destructor will not warn about them. A progress window still
// open keeps its own record, but progressWindows() no longer lists it.
void DialogRecorder::clear()
{
    m_requests.clear();
    m_unexpected.clear();
    m_messageAnswers.clear();
    m_openAnswers.clear();
    m_folderAnswers.clear();
    m_saveAnswers.clear();
    m_exportAnswers.clear();
    m_printAnswers.clear();
    m_previewAnswers.clear();
    m_modalAnswers.clear();
    m_progressAnswers.clear();
    m_progress.clear();
}

// Imitates what a real box does to window activation: it takes it from the asking window, which
// gets it back only when the event loop runs again. Code reacting to activation changes can be
// tested this way.
void DialogRecorder::TakeActivationIfAsked() const
{
    if (!m_boxesTakeActivation)
        return;
    // Has to be read before the box is shown; afterwards the active window would be the box.
    QWidget* asking = QApplication::activeWindow();
    {
        QWidget box;
        box.show();
        box.activateWindow();
        // activateWindow() only asks the window system, while this sets Qt's own active window at
        // once. The wait below processes events, so other pending work of the program may run
        // here.
        QApplication::setActiveWindow(&box);
        (void)QTest::qWaitForWindowActive(&box);
    }
    if (asking) {
        // The zero timer lets the caller go on with its answer first. With the asking window as
        // context, the call is dropped if that window is deleted meanwhile.
        QTimer::singleShot(0, asking, [window = QPointer<QWidget>(asking)] {
            if (window) {
                window->activateWindow();
                QApplication::setActiveWindow(window);
            }
        });
    }
}

MsgResult DialogRecorder::messageBox(const QString& text, const QString& caption, MsgIcon icon,
                                     MsgButtons buttons)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::MessageBox;
    request.text = text;
    request.caption = caption;
    request.icon = icon;
    request.buttons = buttons;
    m_requests.append(request);
    TakeActivationIfAsked();
    if (!m_messageAnswers.isEmpty())
        return m_messageAnswers.dequeue();
    m_unexpected.append(request);
    // An unanswered yes/no question is declined, so a forgotten answer does not let the program go
    // ahead.
    return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
}

// The plain message and the error report have one button: nothing to answer, and never unexpected
// by themselves; a test asserts their texts through requests() or messages().
void DialogRecorder::showMessage(const QString& text)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::ShowMessage;
    request.text = text;
    m_requests.append(request);
    TakeActivationIfAsked();
}

// Unlike showMessage, this leaves window activation alone.
void DialogRecorder::errorReport(const QString& text)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::ErrorReport;
    request.text = text;
    request.icon = MsgIcon::Stop;
    m_requests.append(request);
}

std::optional<QString> DialogRecorder::openFileName(const QString& filter, const QString& initialDir)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::OpenFile;
    request.text = filter;
    request.initialDir = initialDir;
    m_requests.append(request);
    // A queued cancel and an empty queue both return std::nullopt; only the empty queue reaches
    // the unexpected list.
    if (!m_openAnswers.isEmpty())
        return m_openAnswers.dequeue();
    m_unexpected.append(request);
    return std::nullopt;
}

std::optional<QString> DialogRecorder::folderName(const QString& initialDir)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::Folder;
    request.initialDir = initialDir;
    m_requests.append(request);
    if (!m_folderAnswers.isEmpty())
        return m_folderAnswers.dequeue();
    m_unexpected.append(request);
    return std::nullopt;
}

// The queued path is returned as it is: no suffix is added and no question about an existing file
// is asked, so both are left to the caller.
std::optional<QString> DialogRecorder::saveFileName(const QString& filter, const QString& initialDir,
                                                    const QString& proposedName)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::SaveFile;
    request.text = filter;
    request.initialDir = initialDir;
    request.proposedName = proposedName;
    m_requests.append(request);
    if (!m_saveAnswers.isEmpty())
        return m_saveAnswers.dequeue();
    m_unexpected.append(request);
    return std::nullopt;
}

// Uses a queue of its own; a path given to answerSave does not answer it.
std::optional<QString> DialogRecorder::exportFileName(const QString& filter, const QString& initialDir,
                                                      const QString& proposedName)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::ExportFile;
    request.text = filter;
    request.initialDir = initialDir;
    request.proposedName = proposedName;
    m_requests.append(request);
    if (!m_exportAnswers.isEmpty())
        return m_exportAnswers.dequeue();
    m_unexpected.append(request);
    return std::nullopt;
}

// Unanswered, the print dialog is cancelled: nothing is printed.
bool DialogRecorder::printDialog(QPrinter& printer)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::Print;
    m_requests.append(request);
    // The action leaves the queue before it runs, so a print dialog opened from within it takes
    // the next answer.
    if (!m_printAnswers.isEmpty())
        return m_printAnswers.dequeue()(printer);
    m_unexpected.append(request);
    return false;
}

// Unanswered, the preview is closed without printing.
bool DialogRecorder::printPreviewDialog(QPrinter& printer, const std::function<void(QPrinter&)>& paint)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::PrintPreview;
    m_requests.append(request);
    if (!m_previewAnswers.isEmpty())
        return m_previewAnswers.dequeue()(printer, paint);
    m_unexpected.append(request);
    return false;
}

// The request is recorded before the action runs, so requests made from inside the dialog come
// after it in the list. The object name is what tells one modal dialog from another.
int DialogRecorder::execModal(QDialog& dialog)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::Modal;
    request.dialogName = dialog.objectName();
    m_requests.append(request);
    if (!m_modalAnswers.isEmpty())
        return m_modalAnswers.dequeue()(dialog);
    m_unexpected.append(request);
    return QDialog::Rejected;
}

namespace {

class RecordedProgress final : public ProgressDialog
{
public:
    RecordedProgress(std::shared_ptr<ProgressRecord> record, int cancelAtStep)
        : m_record(std::move(record)), m_cancelAtStep(cancelAtStep)
    {
    }
    // Destruction counts as closing, so a record shows closed even when the program never called
    // close() itself.
    ~RecordedProgress() override { close(); }

    void setLabel(const QString& text) override { m_record->labels.append(text); }

    // The step is stored before the check, so the cancelling step is in the record. With
    // cancelAtStep 2, the first call returns true and the second false; later calls stay false
    // because the flag is not reset.
    bool setProgress(qint64 done, qint64 total) override
    {
        m_record->steps.append({done, total});
        if (m_cancelAtStep > 0 && m_record->steps.size() >= m_cancelAtStep)
            m_record->canceled = true;
        return !m_record->canceled;
    }

    bool wasCanceled() const override { return m_record->canceled; }
    void close() override { m_record->closed = true; }

private:
    std::shared_ptr<ProgressRecord> m_record;
    int m_cancelAtStep = 0;
};

} // namespace

// A progress window is never unexpected: with no answer queued it gets 0 and runs to the end
// uncancelled.
std::unique_ptr<ProgressDialog> DialogRecorder::openProgress(const QString& caption, const QString& label,
                                                             qint64 total, int showAfterMs)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::Progress;
    request.text = label;
    request.caption = caption;
    m_requests.append(request);
    auto record = std::make_shared<ProgressRecord>();
    record->caption = caption;
    record->labels.append(label);
    record->total = total;
    record->showAfterMs = showAfterMs;
    // The list takes its share of the record before the pointer is moved into the window below;
    // after the move it would be null.
    m_progress.append(record);
    const int cancelAtStep = m_progressAnswers.isEmpty() ? 0 : m_progressAnswers.dequeue();
    return std::make_unique<RecordedProgress>(std::move(record), cancelAtStep);
}

} // namespace Platform
