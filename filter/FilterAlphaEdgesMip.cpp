#include "filter/FilterAlphaEdgesMip.h"

#include <algorithm>
#include <vector>

#include "filter/AlphaPyramid.h"
#include "filter/FilterAlphaEdges.h"
#include "filter/PixelGrid.h"
#include "platform/TBitmap.h"

#if defined(__SSE2__) && defined(__x86_64__)
#define QX_MIP_SSE2 1
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr int32_t kNoThreshold = 0;
constexpr int32_t kNoFill = -1;
// Pixels per side of a level-2 texel, and its coverage scale: alpha / 255 over 16 pixels.
constexpr int32_t kTexelSide = 4;
constexpr float kLevel2Scale = 1.0f / (255.0f * 16.0f);

// Blue, green and red weighted by alpha, and alpha, summed over the pixels of a texel: in the
// order of a pixel word's bytes, 16 bytes apart so that SSE2 adds four sums at once. Exact in
// 32 bits for the 16 pixels of a level-2 texel (16 * 255 * 255 < 2^20).
struct alignas(16) TexelSums {
    uint32_t sums[4] = {0, 0, 0, 0};

    void AddPixel(uint32_t word) {
        const uint32_t a = word >> 24;
        sums[0] += a * (word & 0xFF);
        sums[1] += a * ((word >> 8) & 0xFF);
        sums[2] += a * ((word >> 16) & 0xFF);
        sums[3] += a;
    }
};

#if QX_MIP_SSE2
// The weighted sums of the four pixels at `pixels`, added into `total`. Each pixel's bytes are
// widened to 16-bit lanes and multiplied by its alpha (the alpha lane by 1): products of two
// bytes fit 16 bits. Four transparent pixels, most of a sprite's empty ground, add nothing and
// are passed over with one test.
inline void AddFourPixels(const uint32_t* pixels, TexelSums& total) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(words, 24), zero)) == 0xFFFF) {
        return;
    }
    const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alphaLaneOne = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
    const auto weigh = [&](__m128i twoPixels) {
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(twoPixels, 0xFF), 0xFF);
        alpha = _mm_or_si128(_mm_and_si128(alpha, colourLanes), alphaLaneOne);
        return _mm_mullo_epi16(twoPixels, alpha);
    };
    const __m128i low = weigh(_mm_unpacklo_epi8(words, zero));
    const __m128i high = weigh(_mm_unpackhi_epi8(words, zero));
    __m128i sum = _mm_load_si128(reinterpret_cast<const __m128i*>(total.sums));
    sum = _mm_add_epi32(sum, _mm_unpacklo_epi16(low, zero));
    sum = _mm_add_epi32(sum, _mm_unpackhi_epi16(low, zero));
    sum = _mm_add_epi32(sum, _mm_unpacklo_epi16(high, zero));
    sum = _mm_add_epi32(sum, _mm_unpackhi_epi16(high, zero));
    _mm_store_si128(reinterpret_cast<__m128i*>(total.sums), sum);
}
#else
inline void AddFourPixels(const uint32_t* pixels, TexelSums& total) {
    if (!((pixels[0] | pixels[1] | pixels[2] | pixels[3]) & kAlphaMask)) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        total.AddPixel(pixels[i]);
    }
}
#endif

// Adds one image row to the sums of the level-2 texels it crosses.
void AddRow(const uint32_t* row, int32_t width, std::vector<TexelSums>& texels) {
    const int32_t whole = width / kTexelSide;
    for (int32_t tx = 0; tx < whole; ++tx) {
        AddFourPixels(row + kTexelSide * tx, texels[static_cast<size_t>(tx)]);
    }
    for (int32_t x = kTexelSide * whole; x < width; ++x) {
        texels[static_cast<size_t>(whole)].AddPixel(row[x]);
    }
}

// Level 2 straight from the image, four rows at a time: every pixel is read once.
void PullLevel2(const PixelGrid& grid, PyramidLevel& level) {
    std::vector<TexelSums> sums(static_cast<size_t>(level.Width));
    for (int32_t ty = 0; ty < level.Height; ++ty) {
        std::fill(sums.begin(), sums.end(), TexelSums{});
        const int32_t rowEnd = std::min(kTexelSide * (ty + 1), grid.height);
        for (int32_t y = kTexelSide * ty; y < rowEnd; ++y) {
            AddRow(grid.Row(y), grid.width, sums);
        }
        for (int32_t tx = 0; tx < level.Width; ++tx) {
            const uint32_t* s = sums[static_cast<size_t>(tx)].sums;
            level.At(tx, ty) = PyramidTexel{s[0] * kLevel2Scale, s[1] * kLevel2Scale,
                                            s[2] * kLevel2Scale, s[3] * kLevel2Scale};
        }
    }
}

uint32_t ChannelByte(float value) {
    return static_cast<uint32_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

// The resolved colours of one row of level-2 texels as words with alpha 0.
void PackRow(const PyramidLevel& level, int32_t ty, std::vector<uint32_t>& words) {
    for (int32_t tx = 0; tx < level.Width; ++tx) {
        const PyramidTexel& colour = level.At(tx, ty);
        words[static_cast<size_t>(tx)] = ChannelByte(colour.Red) << 16 |
                                         ChannelByte(colour.Green) << 8 | ChannelByte(colour.Blue);
    }
}

inline uint32_t KeepVisible(uint32_t pixel, uint32_t fill) {
    return (pixel & kAlphaMask) ? pixel : fill;
}

#if QX_MIP_SSE2
// The four pixels at `pixels` that are fully transparent take `fill`; the others stay.
inline void FillFourPixels(uint32_t* pixels, uint32_t fill) {
    __m128i* at = reinterpret_cast<__m128i*>(pixels);
    const __m128i words = _mm_loadu_si128(at);
    const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(words, 24), _mm_setzero_si128());
    const __m128i filled = _mm_and_si128(clear, _mm_set1_epi32(static_cast<int>(fill)));
    _mm_storeu_si128(at, _mm_or_si128(filled, _mm_andnot_si128(clear, words)));
}
#else
inline void FillFourPixels(uint32_t* pixels, uint32_t fill) {
    for (int i = 0; i < 4; ++i) {
        pixels[i] = KeepVisible(pixels[i], fill);
    }
}
#endif

// The transparent pixels of a row take the word of the texel they lie in; visible ones stay.
void FillRow(uint32_t* row, int32_t width, const std::vector<uint32_t>& words) {
    const int32_t whole = width / kTexelSide;
    for (int32_t tx = 0; tx < whole; ++tx) {
        FillFourPixels(row + kTexelSide * tx, words[static_cast<size_t>(tx)]);
    }
    for (int32_t x = kTexelSide * whole; x < width; ++x) {
        row[x] = KeepVisible(row[x], words[static_cast<size_t>(whole)]);
    }
}

// Every fully transparent pixel takes the colour of its level-2 texel. Level 1 is never
// needed: a pixel whose 2 x 2 level-1 texel holds a visible pixel touches that pixel, so it
// belongs to the first ring, which is given its own colour afterwards.
void FillFromLevel2(const PixelGrid& grid, const PyramidLevel& level2) {
    std::vector<uint32_t> words(static_cast<size_t>(level2.Width));
    for (int32_t y = 0; y < grid.height; ++y) {
        if (y % kTexelSide == 0) {
            PackRow(level2, y / kTexelSide, words);
        }
        FillRow(grid.Row(y), grid.width, words);
    }
}

bool HoldsPixelWords(const TBitmap& image) {
    return image.PixelFormat() == TPixelFormat::pf32bit && image.Width() > 0 && image.Height() > 0;
}

}  // namespace

void FilterAlphaEdgesMip(TBitmap& image, int32_t threshold) {
    if (!HoldsPixelWords(image)) {
        return;
    }
    ApplyAlphaThreshold(image, threshold);
    const PixelGrid grid = MakePixelGrid(image);
    std::vector<PyramidLevel> levels = MakePyramidLevels(grid.width, grid.height);
    PullLevel2(grid, levels.front());
    PullUp(levels);
    if (!ResolveColours(levels)) {
        return;
    }
    FillFromLevel2(grid, levels.front());
    // The first ring keeps the average of its visible neighbours: in every 2 x 2 footprint that
    // holds a visible pixel the other pixels belong to that ring, so bilinear filtering and the
    // first mip level show exactly what they show after FilterAlphaEdges, which the pyramid's
    // block-aligned colours do not match there. The pyramid's colours stay under every pixel
    // farther out, where they carry the coarser mip levels.
    FilterAlphaEdges(image, kNoThreshold, true, kNoFill);
}
