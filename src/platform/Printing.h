#pragma once

#include <QString>
#include <functional>

#include "text_rules/Problem.h"

class QPagedPaintDevice;

// Printing, without linking Qt Print Support into the program: the printer and the print dialog
// are in the loadable module quorvel_print (platform/PrintModule.h), loaded the first time the user
// prints. The caller sets up and paints the pages on the device it is given.
namespace Platform {

class DialogProvider;

enum class PrintResult
{
    Printed,
    Canceled, // the user cancelled the print dialog
    Failed    // the module's table: its `error` says why; the program's side: the outcome's problem
};

// How a print or a preview ended: Failed with the problem, the sentence or reason to show.
struct PrintOutcome
{
    PrintResult result = PrintResult::Failed;
    Problem problem; // Failed: why
};

struct PrintJob
{
    QString documentName; // the name the print queue shows
    // Sets up the printer's page before the print dialog shows it (the dialog may change it).
    std::function<void(QPagedPaintDevice& printer)> setUp;
    // Paints every page onto the printer; false with the reason when it cannot. May throw, as the
    // caller's own code does: the exception reaches the caller. Bool and a reason, not a Result:
    // the module calls it across its plain boundary.
    std::function<bool(QPagedPaintDevice& printer, QString& error)> paint;
};

// A high-resolution printer named after the job, set up by the job, offered to the user through
// `dialogs`' print dialog and, unless the user cancels, painted by the job. A module that cannot be
// loaded fails with the loader's message ("无法加载模块 …：…").
PrintOutcome Print(DialogProvider& dialogs, const PrintJob& job);
// The same printer shown in `dialogs`' print preview, painted by the job whenever the preview needs
// its pages; Printed when the user printed from the preview. What the job throws while the preview
// paints reaches the caller once the preview has closed.
PrintOutcome PrintPreview(DialogProvider& dialogs, const PrintJob& job);

} // namespace Platform
