// Memory for pixel buffers. A freed large buffer is kept for the next buffer of about its size
// instead of going back to the C library: the tool makes the same few buffers, a few bytes per
// pixel each, for every file of a batch, and faulting in fresh pages for each of them costs
// about as much as decoding the picture. Where a large buffer comes from is the C library's
// choice: with glibc's default settings each is a mapping of its own, apart from the heap, so
// no small allocation can settle between them and split the space a later buffer needs; a
// process that raises M_MMAP_THRESHOLD (qx-alpha does, to 32 MB) takes those below it from the
// heap instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Gives a buffer back: to the pool when it came from there, else to free().
void ReleasePixelMemory(void* block);

// Gives the buffer back through ReleasePixelMemory: a large one to the pool, not to free().
struct PixelMemoryDeleter {
    void operator()(void* p) const { ReleasePixelMemory(p); }
};
using PixelMemory = std::unique_ptr<uint8_t, PixelMemoryDeleter>;

// Whether a new buffer is cleared. Unset is for callers that write every byte straight away.
enum class BitmapMemory { Zeroed, Unset };

// A buffer of bytes; null when it cannot be had. Any thread may allocate and release.
PixelMemory AllocatePixelMemory(size_t bytes, BitmapMemory memory);

// The large buffers the pool deals in, in bytes: those in use, those kept for reuse, and the
// most ever in use at once (tests and the bench look at them).
struct PixelMemoryUse {
    size_t live = 0;
    size_t pooled = 0;
    size_t peakLive = 0;
};
PixelMemoryUse LargePixelMemoryUse();

// Bytes of freed large buffers the pool holds for reuse (tests and the bench look at it).
size_t PooledPixelBytes();

// Gives every kept buffer back to the system, for when no picture is expected soon (between
// batches); buffers still in use are not affected.
void ReleasePooledPixelMemory();
