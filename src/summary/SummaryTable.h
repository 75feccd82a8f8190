#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The summary table: many declarations read side by side into one spreadsheet, for the office that
// collects them and for an applicant with several projects. One row per declaration, one column per
// record in the save's order; XLSX (libxlsxwriter) or CSV, chosen by the output's suffix. Qt Core
// only: the command line runs it without a window, the window runs it behind a progress dialog.
namespace Summary {

struct Options
{
    QString output;        // OUT.xlsx or OUT.csv (the suffix decides, in any letter case)
    QStringList paths;     // declaration files and folders searched recursively for *.xml
    QString templatePath;  // the template whose records a declaration must have (Quorvel.xml)
    int threads = 0;       // files read at once; 0: one per processor core
    // Called on the calling thread after each file, in path order; false stops the export and
    // leaves no output. `found` is the number of files to read.
    std::function<bool(int done, int found)> progress;
};

struct Outcome
{
    bool written = false;  // the table (and for CSV the list of refused files) is in place
    bool canceled = false; // stopped by the progress callback; nothing written
    QString error;         // why nothing was written (empty when written or canceled)
    int found = 0;         // candidate files
    int read = 0;          // declarations in the table
    int skipped = 0;       // XML files that are not declarations of the template's records, and
                           // copies of the empty template
    int refused = 0;       // files that could not be read (missing, damaged, refused as unsafe)
    int cut = 0;           // XLSX cells cut at the format's limit (marked, and listed with the files)
    QString refusedList;   // CSV: the file beside the table that lists skipped and refused files
};

// Reads every declaration of `options.paths` and writes the table, atomically: a temporary file
// beside the output, renamed over it once complete. Never throws.
Outcome ExportTable(const Options& options);

// The CSV file beside `csvOutput` that lists the files that did not go into the table.
QString RefusedListPath(const QString& csvOutput);

// The declarations named by the saved-files list at `listPath`: its non-blank lines, trimmed.
// A missing list is no declarations; an unreadable one throws Failure.
QStringList SavedFileListPaths(const QString& listPath);

// The summary line: how many were read, skipped and refused.
QString OutcomeLine(const Outcome& outcome);

// For a table asked for by the command line (`--table OUT [PATH ...]`): why `paths` cannot be
// exported, naming the first of them that is not there ("未能写出汇总表格：找不到…"); empty when
// every one is there (a file or a folder, or a link). A missing path is the caller's mistake, not
// an empty table; a listed declaration that is gone is a refused row instead.
QString MissingPathMessage(const QStringList& paths);

// What the command line says of an export to `output`: for a table written, the table's full path,
// the summary line, the list beside a CSV table and, when there was no file to read, why
// (`fromList`: the paths were the saved-files list's); for one not written, the reason
// ("未能写出汇总表格：…").
QString CommandReport(const QString& output, const Outcome& outcome, bool fromList);

} // namespace Summary
