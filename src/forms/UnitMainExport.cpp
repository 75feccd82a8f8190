// The export command of the declaration window: the declaration as a save would write it, on
// paper, to a PDF file or to a printer. The pages themselves are the document unit's.
#include "forms/UnitMain.h"

#include "forms/FieldControls.h"
#include "forms/UnitMainSummary.h"

#include "document/DeclarationDocument.h"
#include "platform/Application.h"
#include "storage/AppLocations.h"
#include "storage/NameLength.h"
#include "platform/Dialogs.h"
#include "platform/Printing.h"
#include "platform/ResourceIcon.h"
#include "text_rules/Failure.h"
#include "text_rules/TextRules.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

const QString ExportCaption = u"导 出"_s;

// The proposed PDF name: the project name with ".pdf". A character that the save refuses in a
// declaration's folder name becomes "_", so that the proposal names a file in the folder offered,
// never another folder.
QString ProposedPdfName(const QString& projectName)
{
    QString name = Storage::AsOneName(TextRules::Trim(projectName));
    if (name.isEmpty() || !Storage::IsOneName(name))
        name = DeclarationDocument::Title();
    return name + u".pdf"_s;
}

} // namespace

void TfrmMain::WireExport()
{
    // Built as the design builds the toolbar's other commands, and placed right after "保 存".
    tbnExport = new QToolButton(ToolBar1);
    tbnExport->setObjectName(u"tbnExport"_s);
    tbnExport->setFixedSize(tbnSave->minimumSize());
    tbnExport->setFocusPolicy(Qt::NoFocus);
    tbnExport->setText(ExportCaption);
    tbnExport->setIcon(Platform::ResourceIcon(u":/icons/export.png"_s));
    tbnExport->setIconSize(tbnSave->iconSize());
    tbnExport->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbnExport->setAutoRaise(true);
    tbnExport->setAccessibleName(ExportCaption);
    tbnExport->setAccessibleDescription(ExportCaption);
    tbnExport->setPopupMode(QToolButton::InstantPopup);

    m_exportMenu = new QMenu(tbnExport);
    m_exportMenu->setObjectName(u"mnuExport"_s);
    QAction* pdf = m_exportMenu->addAction(u"导出PDF…"_s);
    pdf->setObjectName(u"actExportPdf"_s);
    connect(pdf, &QAction::triggered, this, [this] { ExportPdf(); });
    QAction* print = m_exportMenu->addAction(u"打印…"_s);
    print->setObjectName(u"actPrint"_s);
    connect(print, &QAction::triggered, this, [this] { PrintDeclaration(); });
    QAction* preview = m_exportMenu->addAction(u"打印预览…"_s);
    preview->setObjectName(u"actPrintPreview"_s);
    connect(preview, &QAction::triggered, this, [this] { PreviewDeclaration(); });
    AddSummaryTableAction(*m_exportMenu);
    AddSummaryFolderAction(*m_exportMenu);
    // The office's received files: a declaration from anywhere, beside the list's "加 载".
    m_exportMenu->addSeparator();
    QAction* open = m_exportMenu->addAction(u"打开申报文件…"_s);
    open->setObjectName(u"actOpenDeclaration"_s);
    connect(open, &QAction::triggered, this, [this] { OpenDeclarationFile(); });
    tbnExport->setMenu(m_exportMenu);

    ToolBar1Layout->insertWidget(ToolBar1Layout->indexOf(tbnSave) + 1, tbnExport);
}

bool TfrmMain::PrepareForPaper(DeclarationValues& values, PaperSource& source)
{
    if (!ValidateInput())
        return false;
    // What a save would write, made on a copy of the store: records the save does not set keep the
    // store's values, the store itself keeps its own, and no attachment is copied.
    const QString name = DeclarationFileName();
    TOperateXML copy;
    const std::optional<QByteArray> current = Store->SaveToBytes(name);
    if (!current || !copy.LoadFromBytes(*current, name)) {
        Platform::WarningBox(current ? copy.LastError() : Store->LastError());
        return false;
    }
    WriteDeclarationRecords(copy);
    copy.SetValue(m_fields->RecordOf(edtAttach), AttachmentValue(name));
    std::optional<QByteArray> bytes = copy.SaveToBytes(name);
    if (!bytes) {
        Platform::WarningBox(copy.LastError());
        return false;
    }
    values = DeclarationValues(copy);
    source = PaperSource{std::move(*bytes), name};
    return true;
}

void TfrmMain::ExportPdf()
{
    try {
        DeclarationValues values;
        PaperSource source;
        if (!PrepareForPaper(values, source))
            return;
        const QString folder =
            m_lastDeclarationFolder.isEmpty() ? AppLocations::SaveDialogFolder() : m_lastDeclarationFolder;
        const std::optional<QString> chosen = Platform::Dialogs().exportFileName(
            u"PDF文件(*.pdf)|*.pdf"_s, folder, ProposedPdfName(edtItemName->text()));
        if (!chosen)
            return;
        if (const Result<void> written = DeclarationDocument::WritePdf(values, source, *chosen); !written) {
            Platform::WarningBox(written.problem().message);
            return;
        }
        Platform::InfoBox(u"导出成功，请检查文件 ："_s + u"\n"_s + u"\r"_s + u"  "_s + *chosen);
    } catch (const Failure& failure) {
        Platform::WarningBox(failure.message());
    } catch (const std::exception& error) {
        Platform::WarningBox(QString::fromLocal8Bit(error.what()));
    }
}

void TfrmMain::PrintDeclaration()
{
    PrintOrPreview(false);
}

void TfrmMain::PreviewDeclaration()
{
    PrintOrPreview(true);
}

void TfrmMain::PrintOrPreview(bool preview)
{
    try {
        DeclarationValues values;
        PaperSource source;
        if (!PrepareForPaper(values, source))
            return;
        Platform::PrintJob job;
        job.documentName = ProposedPdfName(edtItemName->text()).chopped(4);
        job.setUp = [](QPagedPaintDevice& printer) { DeclarationDocument::SetUpPage(printer); };
        job.paint = [&values, &source](QPagedPaintDevice& printer, QString& error) {
            DeclarationDocument document(values, source);
            const Result<void> rendered = document.Render(printer);
            if (!rendered)
                error = rendered.problem().message;
            return rendered.ok();
        };
        const Platform::PrintOutcome printed = preview ? Platform::PrintPreview(Platform::Dialogs(), job)
                                                       : Platform::Print(Platform::Dialogs(), job);
        if (printed.result == Platform::PrintResult::Failed)
            Platform::WarningBox(u"无法打印："_s + printed.problem.message);
    } catch (const Failure& failure) {
        Platform::WarningBox(failure.message());
    } catch (const std::exception& error) {
        Platform::WarningBox(QString::fromLocal8Bit(error.what()));
    }
}
