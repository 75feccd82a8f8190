// The printer and the print dialog, built as the loadable module quorvel_print.so
// (platform/PrintModule.h) so that only printing maps Qt Print Support.
#include "platform/PrintModule.h"

#include "platform/Dialogs.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <exception>

namespace Platform {
namespace {

PrintResult PrintJobOnPrinter(DialogProvider& dialogs, const PrintJob& job, QString& error)
{
    QPrinter printer(QPrinter::HighResolution);
    if (job.setUp)
        job.setUp(printer);
    printer.setDocName(job.documentName);
    if (!dialogs.printDialog(printer))
        return PrintResult::Canceled;
    if (job.paint && !job.paint(printer, error))
        return PrintResult::Failed;
    return PrintResult::Printed;
}

QDialog* MakePrintDialog(QPrinter& printer)
{
    return new QPrintDialog(&printer);
}

// The preview paints inside the dialog's event loop: what the job throws or reports there is kept
// and given to the caller once the dialog has closed, and the pages are not painted again.
PrintResult PreviewJob(DialogProvider& dialogs, const PrintJob& job, QString& error)
{
    QPrinter printer(QPrinter::HighResolution);
    if (job.setUp)
        job.setUp(printer);
    printer.setDocName(job.documentName);
    std::exception_ptr thrown;
    bool failed = false;
    const auto paint = [&](QPrinter& device) {
        if (thrown || failed || !job.paint)
            return;
        try {
            failed = !job.paint(device, error);
        } catch (...) {
            thrown = std::current_exception();
        }
    };
    const bool printed = dialogs.printPreviewDialog(printer, paint);
    if (thrown)
        std::rethrow_exception(thrown);
    if (failed)
        return PrintResult::Failed;
    return printed ? PrintResult::Printed : PrintResult::Canceled;
}

QDialog* MakePreviewDialog(QPrinter& printer, std::function<void(QPrinter&)> paint)
{
    auto* dialog = new QPrintPreviewDialog(&printer);
    dialog->setWindowTitle(QStringLiteral("打印预览"));
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [paint = std::move(paint)](QPrinter* device) { paint(*device); });
    return dialog;
}

} // namespace
} // namespace Platform

extern "C" const Platform::PrintModule* quorvel_print()
{
    static constexpr Platform::PrintModule table{Platform::PrintModule::Version, &Platform::PrintJobOnPrinter,
                                                 &Platform::MakePrintDialog, &Platform::PreviewJob,
                                                 &Platform::MakePreviewDialog};
    return &table;
}
