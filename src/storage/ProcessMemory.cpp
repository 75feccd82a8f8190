#include "storage/ProcessMemory.h"

#include <cstdlib> // defines __GLIBC__ where it is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Storage {

void KeepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // A heap grows by a declaration's worth and more at a time, and keeps what is freed at its top
    // until it is far more than a few declarations' worth. Pages asked for are not touched, so the
    // resident size follows what is used, as before.
    (void)mallopt(M_TOP_PAD, 16 << 20);
    (void)mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

} // namespace Storage
