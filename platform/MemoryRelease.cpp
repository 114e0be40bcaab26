#include "platform/MemoryRelease.h"

#include <malloc.h>

#include "platform/PixelMemory.h"

void ReleaseFreeMemory() {
    ReleasePooledPixelMemory();
    // glibc returns only the top of its heap by itself; pages of freed blocks further down, and
    // those of its other arenas, stay resident until they are trimmed explicitly.
    ::malloc_trim(0);
}
