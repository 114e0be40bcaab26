// When the fix gives back to the system what its steps freed, before the edge filter and again
// before the new file is made (BytesFix.cpp), and so when its estimate (FixMemory.cpp) need not
// count it beside the optimiser. Only with the optimiser, whose buffers are the C library's and
// mostly larger than what decoding freed, and only for pictures from the optimiser's large
// size up: below it nothing comes from the pixel buffers' pool, the heap's freed pages serve
// the next steps, and giving back would cost every small file its time. Any thread may call it.
#pragma once

#include <cstdint>

#include "app/fix/FixOptions.h"
#include "png/optimize/ScanlinePacking.h"

inline bool GivesFreedMemoryBack(uint64_t width, uint64_t height, const FixOptions& options) {
    return options.Codec.PngEncode.Optimize != 0 && IsLargeImage(width, height);
}
