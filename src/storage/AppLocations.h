#pragma once

#include <QString>

// Where the program finds its template and keeps its list of saved declarations, for both ways it
// is laid out on disk:
//   portable   the executable with Quorvel.xml beside it, in a folder of its own; the list
//              SavePath.txt beside them too, and the save dialog starts there;
//   installed  <prefix>/bin/Quorvel with the template in <prefix>/share/quorvel/; the list in the
//              user's own data folder (created when needed), and the save dialog starts in the
//              user's documents folder.
// A portable folder that cannot take the list (read-only media, a folder of another user) keeps
// it in the user's data folder as well, unless a list is there already. The program's loadable
// modules are in <prefix>/<libdir>/quorvel in both layouts (the build tree is laid out as an
// installation: build/bin, build/<libdir>/quorvel). Qt Core only.
namespace AppLocations {

// The folder of the executable, with a trailing "/". Tests point it elsewhere (AppLocationsTesting.h).
QString ExecutableFolder();

// The template Quorvel.xml: beside the executable, else in the installed data folder. When neither
// exists, the path beside the executable (the start-up then goes on without a template).
QString TemplatePath();

// The list of saved declarations, SavePath.txt, for reading and for writing. The user's data
// folder is created when the list goes there; the path is returned even when that fails, so that
// reading finds no list and writing names the file it could not write.
QString SavedListPath();

// The folder the save dialog starts in: the executable's folder when the list is kept there, else
// the user's documents folder (the home folder when there is none). With a trailing "/".
QString SaveDialogFolder();

// The user's data folder of the program (QStandardPaths' AppDataLocation), with a trailing "/".
QString UserDataFolder();

// The folder of the drafts of unsaved declarations, in the user's data folder in every layout
// (a draft is the user's, and the program's folder may be shared or read-only). With a trailing
// "/"; not created here (the first draft makes it).
QString DraftsFolder();

// The folder of the program's loadable modules, <libdir>/quorvel, as seen from the folder the
// executable file really is in (links to it followed; not the folder tests point elsewhere above):
// never from the environment or the command line, so nothing outside the program chooses the code
// it loads. With a trailing "/"; empty when the executable's folder cannot be known.
QString ModuleFolder();

} // namespace AppLocations
