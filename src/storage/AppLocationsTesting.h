#pragma once

#include <QString>

// Where tests put the program's folder and the user's data folder, so that a portable or an installed layout can be laid out
// in a temporary folder: for the tests and the benchmarks only (the program never includes this
// header).
namespace AppLocations {

void SetExecutableFolderForTesting(const QString& folder); // empty restores the real one
// The user's data folder (and the drafts in it) for this process. On Linux the environment
// (XDG_DATA_HOME) can point it elsewhere too; on Windows the system's folder follows no variable.
void SetUserDataFolderForTesting(const QString& folder); // empty restores the real one

} // namespace AppLocations
