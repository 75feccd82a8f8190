#pragma once

#include <QString>

// Where tests put the program's folder, so that a portable or an installed layout can be laid out
// in a temporary folder: for the tests and the benchmarks only (the program never includes this
// header).
namespace AppLocations {

void SetExecutableFolderForTesting(const QString& folder); // empty restores the real one

} // namespace AppLocations
