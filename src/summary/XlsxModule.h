#pragma once

#include "summary/TableWriter.h"

// The loadable module quorvel_summary_xlsx.so: the XLSX writer of the summary table, the only code
// of the program that links libxlsxwriter (and through it libcrypto and libminizip). The summary
// unit loads it (storage/LoadableModule.h) the first time a table is written as XLSX.
namespace Summary {

struct XlsxModule
{
    // Raise with every change of this table, of TableWriter or of PreparedRow: a module built
    // against another layout is refused instead of being called.
    static constexpr int Version = 3;
    static constexpr char FileName[] = "quorvel_summary_xlsx" QUORVEL_MODULE_SUFFIX;
    static constexpr char Entry[] = "quorvel_summary_xlsx";

    int version;
    // The XLSX writer of `output` (owned by the caller), writing its workbook by name into `file`,
    // the temporary of the durable file that the caller commits over `output` after Commit();
    // throws Failure as MakeWriter does.
    TableWriter* (*makeWriter)(const QString& output, const QString& file);
};

} // namespace Summary

// The module's entry, Summary::XlsxModule::Entry.
extern "C" const Summary::XlsxModule* quorvel_summary_xlsx();
