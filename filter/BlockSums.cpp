/*
 * Sums alpha-weighted colour for one row of blocks per call. SumBlockRow resets the sums and
 * passes each image row the blocks cover to AddRow, which takes four pixels at a time and then the
 * leftover columns singly. The sample type picks the four-pixel step: SSE2 for 8-bit samples on
 * x86-64, a plain loop otherwise, with equal integer results.
 */
#include "filter/BlockSums.h"

#include <algorithm>

#if defined(__SSE2__) && defined(__x86_64__)
#define QX_BLOCK_SUMS_SSE2 1
#include <emmintrin.h>
#endif

namespace {

template <typename Sample>
inline void AddFourPixelsOneByOne(const PixelWord<Sample>* pixels, BlockSums<Sample>& total) {
    constexpr PixelWord<Sample> kAlphaMask = SampleTraits<Sample>::kAlphaMask;
    // A pixel with zero alpha adds nothing to any of the four sums, so skipping the group leaves
    // the total exact.
    if (!((pixels[0] | pixels[1] | pixels[2] | pixels[3]) & kAlphaMask)) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        total.AddPixel(pixels[i]);
    }
}

// The sums of the four pixels at `pixels`, added into `total`.
inline void AddFourPixels(const uint16_t*, const uint64_t* pixels, BlockSums<uint16_t>& total) {
    AddFourPixelsOneByOne<uint16_t>(pixels, total);
}

#if QX_BLOCK_SUMS_SSE2
// Each pixel's bytes are widened to 16-bit lanes and multiplied by its alpha (the alpha lane by
// 1): a product of two bytes fits 16 bits.
inline void AddFourPixels(const uint8_t*, const uint32_t* pixels, BlockSums<uint8_t>& total) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(words, 24), zero)) == 0xFFFF) {
        return;
    }
    // _mm_set_epi16 lists the highest lane first, so the zeros fall on lanes 3 and 7, the alpha
    // lanes.
    const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alphaLaneOne = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
    const auto weigh = [&](__m128i twoPixels) {
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(twoPixels, 0xFF), 0xFF);
        alpha = _mm_or_si128(_mm_and_si128(alpha, colourLanes), alphaLaneOne);
        // The low 16 bits are the whole product: at most 255 * 255 = 65025. Blue 200 with alpha
        // 128 gives 25600, while alpha stays 128.
        return _mm_mullo_epi16(twoPixels, alpha);
    };
    const __m128i low = weigh(_mm_unpacklo_epi8(words, zero));
    const __m128i high = weigh(_mm_unpackhi_epi8(words, zero));
    // The aligned load and store rely on the alignas(16) of BlockSums.
    __m128i sum = _mm_load_si128(reinterpret_cast<const __m128i*>(total.Sums));
    // Interleaving with zero widens without sign, so products above 32767 stay positive.
    sum = _mm_add_epi32(sum, _mm_unpacklo_epi16(low, zero));
    sum = _mm_add_epi32(sum, _mm_unpackhi_epi16(low, zero));
    sum = _mm_add_epi32(sum, _mm_unpacklo_epi16(high, zero));
    sum = _mm_add_epi32(sum, _mm_unpackhi_epi16(high, zero));
    _mm_store_si128(reinterpret_cast<__m128i*>(total.Sums), sum);
}
#else
inline void AddFourPixels(const uint8_t*, const uint32_t* pixels, BlockSums<uint8_t>& total) {
    AddFourPixelsOneByOne<uint8_t>(pixels, total);
}
#endif

// Adds one image row to the sums of the blocks it crosses, four pixels at a time; a block of
// side 8 takes two such steps.
template <typename Sample>
void AddRow(const PixelWord<Sample>* row, int32_t width, int32_t side,
            std::vector<BlockSums<Sample>>& sums) {
    const int32_t whole = width / 4;
    for (int32_t group = 0; group < whole; ++group) {
        // The null pointer only selects the overload. A side that is a multiple of 4 keeps a group
        // within one block: with side 8, group 3 (columns 12 to 15) goes to block 1.
        AddFourPixels(static_cast<const Sample*>(nullptr), row + 4 * group,
                      sums[static_cast<size_t>(4 * group / side)]);
    }
    for (int32_t x = 4 * whole; x < width; ++x) {
        if (row[x] & SampleTraits<Sample>::kAlphaMask) {
            sums[static_cast<size_t>(x / side)].AddPixel(row[x]);
        }
    }
}

}  // namespace

template <typename Sample>
void SumBlockRow(const ImageView<const Sample>& grid, int32_t top, int32_t side,
                 std::vector<BlockSums<Sample>>& sums) {
    // Rounded up for a partial last block: width 10 and side 4 give 3.
    sums.assign(static_cast<size_t>((grid.Width + side - 1) / side), BlockSums<Sample>{});
    const int32_t bottom = std::min(top + side, grid.Height);
    for (int32_t y = top; y < bottom; ++y) {
        AddRow<Sample>(grid.Row(y), grid.Width, side, sums);
    }
}

template void SumBlockRow(const ImageView<const uint8_t>&, int32_t, int32_t,
                          std::vector<BlockSums<uint8_t>>&);
template void SumBlockRow(const ImageView<const uint16_t>&, int32_t, int32_t,
                          std::vector<BlockSums<uint16_t>>&);
