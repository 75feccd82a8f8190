#pragma once

#include "platform/Printing.h"

class QDialog;
class QPrinter;

// The loadable module quorvel_print.so: the only code of the program that links Qt Print Support.
// It reaches the program only through what it is handed: the dialog seam as a reference (virtual
// calls: the module has no copy of the platform unit and its state) and the job's callbacks.
namespace Platform {

struct PrintModule
{
    // Raise with every change of this table, of PrintJob or of DialogProvider.
    static constexpr int Version = 2;
    static constexpr char FileName[] = "quorvel_print" QUORVEL_MODULE_SUFFIX;
    static constexpr char Entry[] = "quorvel_print";

    int version;
    // Print() of platform/Printing.h, once the module is loaded.
    PrintResult (*print)(DialogProvider& dialogs, const PrintJob& job, QString& error);
    // The platform's print dialog for `printer`, without owner (owned by the caller); the real
    // dialog seam runs it as it runs its other dialogs.
    QDialog* (*makePrintDialog)(QPrinter& printer);
    // PrintPreview() of platform/Printing.h, once the module is loaded.
    PrintResult (*preview)(DialogProvider& dialogs, const PrintJob& job, QString& error);
    // The print preview dialog of `printer`, its pages painted by `paint`, without owner.
    QDialog* (*makePreviewDialog)(QPrinter& printer, std::function<void(QPrinter&)> paint);
};

// The module, loaded on first use; otherwise the loader's problem ("无法加载模块 …：…").
Result<const PrintModule*> LoadPrintModule();

} // namespace Platform

// The module's entry, Platform::PrintModule::Entry.
extern "C" const Platform::PrintModule* quorvel_print();
