#include "platform/Dialogs.h"

#include "platform/PrintModule.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QStringList>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

QMessageBox::Icon QtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Stop:
        return QMessageBox::Critical;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Runs `dialog` modally and gives the activation back to the window that had it before. A
// dialog without owner window leaves the activation to the window system when it closes, and
// without a window manager nobody takes it: the keys would reach no window until a click.
// A dialog that follows right after another may open before the activation has come back; it
// returns to the same window as the one before it.
QPointer<QWidget> g_returnTo;

int ExecReturningActivation(QDialog& dialog)
{
    QPointer<QWidget> before = QApplication::activeWindow();
    if (!before || before == &dialog)
        before = g_returnTo;
    const int result = dialog.exec();
    if (before && before != &dialog && before->isVisible()) {
        g_returnTo = before;
        if (QApplication::activeWindow() != before)
            before->activateWindow();
    }
    return result;
}

// QProgressDialog counts in int; larger totals (bytes of big files) are scaled down to fit.
class QtProgress final : public ProgressDialog
{
public:
    QtProgress(const QString& caption, const QString& label, qint64 total, int showAfterMs)
        : m_dialog(label, u"取消"_s, 0, 1), m_returnTo(QApplication::activeWindow())
    {
        m_dialog.setWindowTitle(caption);
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(showAfterMs);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        setProgress(0, total);
    }
    ~QtProgress() override { close(); }

    void setLabel(const QString& text) override { m_dialog.setLabelText(text); }

    bool setProgress(qint64 done, qint64 total) override
    {
        int shift = 0;
        while ((total >> shift) > qint64(std::numeric_limits<int>::max()))
            ++shift;
        const int maximum = int(std::max<qint64>(total >> shift, 1));
        if (m_dialog.maximum() != maximum)
            m_dialog.setMaximum(maximum);
        // Shown and modal, setValue lets the window answer the user, the button "取消" included.
        m_dialog.setValue(int(std::clamp<qint64>(done >> shift, 0, maximum)));
        return !m_dialog.wasCanceled();
    }

    bool wasCanceled() const override { return m_dialog.wasCanceled(); }

    void close() override
    {
        if (!m_dialog.isVisible())
            return;
        m_dialog.hide();
        // As after every modal dialog, the window the user worked in gets the keys back.
        if (m_returnTo && m_returnTo->isVisible() && QApplication::activeWindow() != m_returnTo)
            m_returnTo->activateWindow();
    }

private:
    QProgressDialog m_dialog;
    QPointer<QWidget> m_returnTo;
};

// The dialogs the user sees: plain Qt dialogs without an owner window, as the program's
// message boxes have none.

// The toolkit's own save dialog (the same on every desktop), starting in `initialDir` with
// `proposedName` chosen; null when the user cancels.
std::optional<QString> AskSaveName(const QString& filter, const QString& initialDir,
                                   const QString& proposedName, bool confirmOverwrite)
{
    QFileDialog dialog(nullptr, QString(), initialDir, QtFilterFromPairs(filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);
    if (ExecReturningActivation(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

class QtDialogs final : public DialogProvider
{
public:
    MsgResult messageBox(const QString& text, const QString& caption, MsgIcon icon,
                         MsgButtons buttons) override
    {
        const QMessageBox::StandardButtons qtButtons = buttons == MsgButtons::YesNo
                                                           ? QMessageBox::Yes | QMessageBox::No
                                                           : QMessageBox::StandardButtons(QMessageBox::Ok);
        QMessageBox box(QtIcon(icon), caption, text, qtButtons);
        switch (ExecReturningActivation(box)) {
        case QMessageBox::Ok:
            return MsgResult::Ok;
        case QMessageBox::Yes:
            return MsgResult::Yes;
        case QMessageBox::No:
            return MsgResult::No;
        default:
            return MsgResult::Cancel;
        }
    }

    void showMessage(const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok);
        ExecReturningActivation(box);
    }

    void errorReport(const QString& text) override
    {
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), ErrorReportText(text),
                        QMessageBox::Ok);
        ExecReturningActivation(box);
    }

    std::optional<QString> openFileName(const QString& filter, const QString& initialDir) override
    {
        QFileDialog dialog(nullptr, QString(), initialDir, QtFilterFromPairs(filter));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (ExecReturningActivation(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }

    std::optional<QString> folderName(const QString& initialDir) override
    {
        QFileDialog dialog(nullptr, QString(), initialDir);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (ExecReturningActivation(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }

    std::optional<QString> saveFileName(const QString& filter, const QString& initialDir,
                                        const QString& proposedName) override
    {
        // The save command only uses the folder of the name chosen; it never writes that file
        // itself, so there is nothing to confirm.
        return AskSaveName(filter, initialDir, proposedName, false);
    }

    std::optional<QString> exportFileName(const QString& filter, const QString& initialDir,
                                          const QString& proposedName) override
    {
        // The export writes the file chosen: replacing one is confirmed.
        return AskSaveName(filter, initialDir, proposedName, true);
    }

    bool printDialog(QPrinter& printer) override
    {
        // The printer comes from the printing module, which is therefore loaded already; its
        // dialog is run here like every other dialog.
        const Result<const PrintModule*> module = LoadPrintModule();
        if (!module) {
            WarningBox(module.problem().message);
            return false;
        }
        const std::unique_ptr<QDialog> dialog((*module)->makePrintDialog(printer));
        return ExecReturningActivation(*dialog) == QDialog::Accepted;
    }

    bool printPreviewDialog(QPrinter& printer, const std::function<void(QPrinter&)>& paint) override
    {
        const Result<const PrintModule*> module = LoadPrintModule();
        if (!module) {
            WarningBox(module.problem().message);
            return false;
        }
        const std::unique_ptr<QDialog> dialog((*module)->makePreviewDialog(printer, paint));
        return ExecReturningActivation(*dialog) == QDialog::Accepted;
    }

    int execModal(QDialog& dialog) override { return ExecReturningActivation(dialog); }

    std::unique_ptr<ProgressDialog> openProgress(const QString& caption, const QString& label, qint64 total,
                                                 int showAfterMs) override
    {
        return std::make_unique<QtProgress>(caption, label, total, showAfterMs);
    }
};

QtDialogs& RealDialogs()
{
    static QtDialogs real;
    return real;
}

DialogProvider* g_provider = nullptr;

} // namespace

DialogProvider& Dialogs()
{
    return g_provider ? *g_provider : RealDialogs();
}

void SetDialogProvider(DialogProvider* provider)
{
    g_provider = provider == &RealDialogs() ? nullptr : provider;
}

QString ErrorReportText(const QString& text)
{
    if (text.isEmpty() || text.back().unicode() <= u'.')
        return text;
    return text + u'.';
}

QString QtFilterFromPairs(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Several patterns of one entry are separated by ";" here and by blanks in Qt's form.
        QString patterns = parts.at(i + 1);
        patterns.replace(u';', u' ');
        // A description that names its patterns already, as "XML文件(*.xml)" does, is Qt's form
        // by itself: adding them again would show them twice.
        const QString description = parts.at(i);
        if (description.trimmed().endsWith(u'(' + patterns + u')'))
            entries.append(description.trimmed());
        else
            entries.append(description + u" ("_s + patterns + u')');
    }
    // A lone description without a pattern still names something the user can pick.
    if (parts.size() % 2 == 1 && !parts.constLast().isEmpty())
        entries.append(parts.constLast());
    return entries.join(u";;"_s);
}

void InfoBox(const QString& text)
{
    Dialogs().messageBox(text, u"提示"_s, MsgIcon::Information, MsgButtons::Ok);
}

void WarningBox(const QString& text)
{
    Dialogs().messageBox(text, u"提示"_s, MsgIcon::Warning, MsgButtons::Ok);
}

} // namespace Platform
