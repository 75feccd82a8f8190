#pragma once

#include <QString>
#include <QStringList>

// The commands that run without a window: each takes its arguments from the command line (read by
// CommandLine), lets its unit do the work and say what came of it, prints that to the terminal
// (a result on standard output, a failure on standard error) and returns the program's exit status.
// The units report; only this file talks to a terminal.
namespace Commands {

// `Quorvel --table OUT.xlsx|OUT.csv [PATH ...]`: the summary table of PATHs or, with none, of the
// declarations of the saved-files list, with the template of the program's layout. The progress
// line on standard error when it is a terminal, the summary line on standard output. 0 when the
// table was written, 1 when it was not, 2 for a wrong command line. Needs a QCoreApplication.
int RunTableCommand(const QString& output, const QStringList& paths);

// `Quorvel --pdf DECLARATION.xml OUT.pdf`: the declaration file as it loads (no checks), without a
// window or a display. 0, or 1 with the message on standard error and no output file. Call before
// any application object exists: it makes its own from `argc` and `argv`.
int RunPdfCommand(int argc, char** argv, const QString& declaration, const QString& output);

// `Quorvel --verify DECLARATION CODE`: 0 when the code belongs to the file, 1 when it does not (said
// on standard output) or the file cannot be read (said on standard error). Needs a QCoreApplication.
int RunVerifyCommand(const QString& declaration, const QString& code);

} // namespace Commands
