#include "platform/Printing.h"

#include "platform/PrintModule.h"

#include "storage/LoadableModule.h"

namespace Platform {

const PrintModule* LoadPrintModule(QString& error)
{
    const Result<const PrintModule*> module = Storage::LoadModuleTable<PrintModule>();
    if (!module) {
        error = module.problem().message;
        return nullptr;
    }
    return *module;
}

PrintResult Print(DialogProvider& dialogs, const PrintJob& job, QString& error)
{
    const PrintModule* module = LoadPrintModule(error);
    if (!module)
        return PrintResult::Failed;
    return module->print(dialogs, job, error);
}

PrintResult PrintPreview(DialogProvider& dialogs, const PrintJob& job, QString& error)
{
    const PrintModule* module = LoadPrintModule(error);
    if (!module)
        return PrintResult::Failed;
    return module->preview(dialogs, job, error);
}

} // namespace Platform
