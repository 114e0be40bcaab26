// Alpha-weighted colour summed over square blocks of pixels, the first step from an image to
// the mip mode's pyramid. Sprites are mostly empty ground, so blocks of four transparent pixels
// in a row are passed over with one test.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/ImageView.h"

// Blue, green and red each weighted by alpha, and alpha, summed: in the order of a pixel
// word's samples and 16 bytes aligned so that SSE2 adds all four at once. For 8-bit samples
// exact in 32 bits for blocks of up to 64 pixels (64 * 255 * 255 < 2^22); for 16-bit samples
// in 64 bits (64 * 65535 * 65535 < 2^38).
template <typename Sample>
struct alignas(16) BlockSums {
    using Sum = std::conditional_t<sizeof(Sample) == 1, uint32_t, uint64_t>;
    using Traits = SampleTraits<Sample>;
    Sum Sums[4] = {0, 0, 0, 0};

    Sum Alpha() const { return Sums[3]; }
    void AddPixel(PixelWord<Sample> word) {
        const Sum a = Traits::Alpha(word);
        Sums[0] += a * Traits::Channel(word, 0);
        Sums[1] += a * Traits::Channel(word, 1);
        Sums[2] += a * Traits::Channel(word, 2);
        Sums[3] += a;
    }
};

// The sums of the blocks of side x side pixels (side 4 or 8) whose top row is `top`, from the
// left: sums[i] covers columns i * side to (i + 1) * side - 1, cut short at the image's right
// and bottom edges. sums is resized to the number of blocks.
template <typename Sample>
void SumBlockRow(const ImageView<const Sample>& grid, int32_t top, int32_t side,
                 std::vector<BlockSums<Sample>>& sums);
