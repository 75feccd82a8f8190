#pragma once

#include <QtGlobal>

// Faults and slowness the durable device can be given, as a failing or slow disk or medium would
// bring them: for the tests and the benchmarks only (the program never includes this header).
namespace Storage {

// For tests: every write through this unit fails once `bytes` more bytes have been written, with
// the error number `error` (a full disk: ENOSPC), as a device that fails after N bytes would.
// A negative count ends the fault.
void SetWriteFaultForTesting(qint64 bytes, int error);

// For tests: every synced commit through this unit takes `milliseconds` longer, as the flush of a
// busy disk does. 0 ends the delay.
void SetSyncDelayForTesting(int milliseconds);

// For tests and the benchmark: every copy reads its source at no more than `bytesPerSecond`, as a
// slow medium (a USB stick, a network share) would deliver it; copies running at the same time
// share that pace, as they would share the medium. 0 ends the pacing.
void SetCopyPaceForTesting(qint64 bytesPerSecond);

} // namespace Storage
