#pragma once

// How long the list waits for another program holding its lock, shortened by tests that hold it
// themselves: for the tests only (the program never includes this header).
namespace Storage {

void SetListLockTimeoutForTesting(int milliseconds); // 0 restores the default

} // namespace Storage
