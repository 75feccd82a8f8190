#pragma once

#include <QString>
#include <QStringList>

// The program's command line. Parsed before the application object exists, so that --help and
// --version answer without a display. An option is a declaration in Parse and a field here; main
// dispatches on `action`.
namespace CommandLine {

enum class Action
{
    Window,  // open the declaration window (no options), with the declaration file `paths[0]`
             // loaded when one is given
    Print,   // print `text` to standard output and end with status 0 (--help, --version)
    Refuse,  // print `text` to standard error and end with status 2 (a usage error)
    Table,   // write the summary table `output` of the declarations in `paths` (--table)
    Pdf,     // print the declaration file `paths[0]` to the PDF file `output` (--pdf)
    Verify,  // check the verification code `output` against the declaration file `paths[0]` (--verify)
};

struct Request
{
    Action action = Action::Window;
    QString text;
    QString output;    // --table: the table file to write; --pdf: the PDF file to write; --verify: the code
    QStringList paths; // --table: declaration files or folders, none: the saved-files list;
                       // --pdf: the declaration file; the window: the file to open, or none
};

// Reads `arguments` (the program's name first). The name, version and description of the program
// must be set on QCoreApplication beforehand (SetIdentity).
Request Parse(const QStringList& arguments);

// The program's name, version and organisation, as QStandardPaths and the help text see them.
void SetIdentity();

// The arguments as the system passed them, decoded as the system's file names are.
QStringList Arguments(int argc, char** argv);

} // namespace CommandLine
