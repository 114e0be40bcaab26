#include "platform/MemoryRelease.h"

#include <malloc.h>

#include "platform/PixelMemory.h"

namespace {

// A sanitizer's allocator stands in for the C library's, whose arenas then never served a
// block: malloc_trim would walk them uninitialised and crash.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCLibraryAllocates = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kCLibraryAllocates = false;
#else
constexpr bool kCLibraryAllocates = true;
#endif
#else
constexpr bool kCLibraryAllocates = true;
#endif

}  // namespace

void ReleaseFreeMemory() {
    ReleasePooledPixelMemory();
    // glibc returns only the top of its heap by itself; pages of freed blocks further down, and
    // those of its other arenas, stay resident until they are trimmed explicitly.
    if (kCLibraryAllocates) {
        ::malloc_trim(0);
    }
}
