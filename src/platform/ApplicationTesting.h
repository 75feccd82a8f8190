#pragma once

#include <QDateTime>

#include <functional>

// A fixed clock for the tests, so that the time text of a save and today's date are known: for
// the tests and the benchmarks only (the program never includes this header).
namespace Platform {

void SetClockForTesting(std::function<QDateTime()> clock); // empty function restores the real one

} // namespace Platform
