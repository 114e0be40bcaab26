// Alpha-weighted colour summed over square blocks of pixels, the first step from an image to
// the mip mode's pyramid. Sprites are mostly empty ground, so blocks of four transparent pixels
// in a row are passed over with one test.
#pragma once

#include <cstdint>
#include <vector>

#include "filter/PixelGrid.h"

// Blue, green and red each weighted by alpha, and alpha, summed: in the order of a pixel
// word's bytes and 16 bytes aligned so that SSE2 adds all four at once. Exact in 32 bits for
// blocks of up to 64 pixels (64 * 255 * 255 < 2^22).
struct alignas(16) BlockSums {
    uint32_t Sums[4] = {0, 0, 0, 0};

    uint32_t Alpha() const { return Sums[3]; }
    void AddPixel(uint32_t word) {
        const uint32_t a = word >> 24;
        Sums[0] += a * (word & 0xFF);
        Sums[1] += a * ((word >> 8) & 0xFF);
        Sums[2] += a * ((word >> 16) & 0xFF);
        Sums[3] += a;
    }
};

// The sums of the blocks of side x side pixels (side 4 or 8) whose top row is `top`, from the
// left: sums[i] covers columns i * side to (i + 1) * side - 1, cut short at the image's right
// and bottom edges. sums is resized to the number of blocks.
void SumBlockRow(const PixelGrid& grid, int32_t top, int32_t side, std::vector<BlockSums>& sums);
