// What a format's reading and writing of one image take in memory, worked out from the file's
// size and its first bytes before any pixel memory is taken, from what the format's own codec
// states. Sizes saturate at UINT64_MAX (core/CheckedSize.h): a claim too large to count stands
// for more than any budget.
#pragma once

#include <cstdint>

#include "core/CheckedSize.h"

struct ImageMemory {
    // The sides the header claims; 0 when it claims nothing the reader would take (the file is
    // then refused or left before any pixel memory is taken).
    uint32_t Width = 0;
    uint32_t Height = 0;
    // Bytes of each sample of the image the fix works on: 1 for 32-bit pixel words; a format
    // that hands over 16-bit samples gives 2, and every step's memory scales with it.
    int SampleBytes = 1;
    // Held while the file is decoded, beside the file's bytes and the image.
    uint64_t Decoding = 0;
    // Of Decoding, what is gone once the file is decoded but which the allocator may still hold,
    // unused, beside the later steps of the same file: freed blocks it keeps for reuse that the
    // later steps' requests do not fit.
    uint64_t DecodingPassing = 0;
    // Held while the new file is made, beside the image (the new file included).
    uint64_t Encoding = 0;
    // Held from before the file is decoded until the new file is made, beside every step: a
    // copy of the file's bytes kept to recompress them.
    uint64_t Kept = 0;

    uint64_t Pixels() const { return uint64_t{Width} * Height; }
    // The image the fix works on: a pixel word of four samples per pixel.
    uint64_t ImageBytes() const { return SaturatingMul(Pixels(), 4 * SampleBytes); }
};
