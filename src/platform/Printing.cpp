/*
 * Sends print and preview requests through one shared path, which loads the module, calls the
 * chosen entry of its table and turns the returned code and error text into an outcome.
 */
#include "platform/Printing.h"

#include "platform/PrintModule.h"

#include "storage/LoadableModule.h"

namespace Platform {

Result<const PrintModule*> LoadPrintModule()
{
    return Storage::LoadModuleTable<PrintModule>();
}

namespace {

// The module's print or preview, its plain bool-and-reason road turned into an outcome.
PrintOutcome Run(PrintResult (*PrintModule::*function)(DialogProvider&, const PrintJob&, QString&),
                 DialogProvider& dialogs, const PrintJob& job)
{
    const Result<const PrintModule*> module = LoadPrintModule();
    // Without the module, neither the dialogs nor the job's callbacks are touched.
    if (!module)
        return {PrintResult::Failed, module.problem()};
    QString error;
    // The member pointer selects a field of the table; the function pointer held there is called.
    const PrintResult result = ((*module)->*function)(dialogs, job, error);
    if (result == PrintResult::Failed)
        return {result, Problem::Because(error)};
    // Any error text is dropped here, as after a cancel.
    return {result, {}};
}

} // namespace

PrintOutcome Print(DialogProvider& dialogs, const PrintJob& job)
{
    return Run(&PrintModule::print, dialogs, job);
}

PrintOutcome PrintPreview(DialogProvider& dialogs, const PrintJob& job)
{
    return Run(&PrintModule::preview, dialogs, job);
}

} // namespace Platform
