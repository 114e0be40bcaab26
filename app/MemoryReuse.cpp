#include "app/MemoryReuse.h"

// __GLIBC__ comes from the C library's own headers, so one of them must be seen before the test.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// When more than this is free at the top of the heap, it goes back to the system: one huge
// picture does not keep the process large for the rest of a batch of small ones.
constexpr int kKeptFreeBytes = 512 << 20;

}  // namespace

void KeepLargeBuffersForReuse() {
#if defined(__GLIBC__)
    // Every block from the heap, none mapped on its own (glibc would map blocks above 32 MiB
    // whatever the threshold), and freed blocks kept for the next file.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
#endif
}
