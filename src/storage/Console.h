#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The program's words on the terminal that started it: the commands that run without a window
// (--version, --help, --table, --pdf, --verify) print through here. On Windows the program is a
// window program, which has no console of its own: it writes into the console of the program that
// started it (cmd, PowerShell), in wide characters whatever the console's code page, and as UTF-8
// bytes where its output goes into a file or a pipe. Elsewhere the text goes out in the locale's
// encoding, as always.
namespace Storage::Console {

enum class Stream { Output, Error };

// Takes the console of the program that started this one where the program has none (Windows);
// nothing elsewhere. Called before the first word is written; once is enough.
void Attach();
// Writes `text` as it stands (no line end is added) and flushes it.
void Write(Stream stream, const QString& text);
// Whether the stream is a terminal (someone watches it), not a file or a pipe.
bool IsTerminal(Stream stream);
// The command line as the user gave it: on Windows read in wide characters (argv holds the ANSI
// code page's), elsewhere argv as the file names' encoding makes them.
QStringList Arguments(int argc, char** argv);
// The Qt platform that renders a document without a display: the offscreen one where it finds the
// system's fonts (fontconfig), none to choose on Windows, whose own platform shows no window until
// asked and is the one that has the fonts.
QByteArray HeadlessPlatform();

} // namespace Storage::Console
