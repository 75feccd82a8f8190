// The printer and the print dialog, built as the loadable module quorvel_print.so
// (platform/PrintModule.h) so that only printing maps Qt Print Support.
#include "platform/PrintModule.h"

#include "platform/Dialogs.h"

#include <QPrintDialog>
#include <QPrinter>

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

} // namespace
} // namespace Platform

extern "C" const Platform::PrintModule* quorvel_print()
{
    static constexpr Platform::PrintModule table{Platform::PrintModule::Version, &Platform::PrintJobOnPrinter,
                                                 &Platform::MakePrintDialog};
    return &table;
}
