#pragma once

// Windows made while this is set keep no drafts and offer none, so that a benchmark can compare
// the window with and without them in one process: for the benchmarks and tests only (the program
// never includes this header).
namespace Drafts {

void SetDisabledForTesting(bool disabled);

} // namespace Drafts
