// What a format's reading and writing of one image take in memory, worked out from the file's
// size and its first bytes before any pixel memory is taken. Sizes saturate at UINT64_MAX: a
// claim too large to count stands for more than any budget.
#pragma once

#include <cstdint>

struct ImageMemory {
    // Width x height the header claims; 0 when it claims nothing the reader would take (the
    // file is then refused or left before any pixel memory is taken).
    uint64_t Pixels = 0;
    // Held while the file is decoded, beside the file's bytes and the 32-bit image.
    uint64_t Decoding = 0;
    // Held while the new file is made, beside the 32-bit image (the new file included).
    uint64_t Encoding = 0;
};

// a * b and a + b, or UINT64_MAX when the result does not fit.
uint64_t SaturatingMul(uint64_t a, uint64_t b);
uint64_t SaturatingAdd(uint64_t a, uint64_t b);
