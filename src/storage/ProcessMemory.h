#pragma once

// How the process's allocator hands memory back to the system.
namespace Storage {

// For a process that reads many files on many threads and then ends (the table command): memory
// freed is kept for the next file instead of being handed back and asked for again. Each
// allocator arena otherwise shrinks its heap when a declaration's tree is freed and grows it for
// the next, hundreds of times in one table, and every such change of the process's mappings
// holds a lock for which the page faults of all its threads wait. No effect where the C library
// does not have these settings.
void KeepFreedMemoryForReuse();

} // namespace Storage
