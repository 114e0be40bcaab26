#include "filter/FilterAlphaEdgesMip.h"

#include <algorithm>
#include <vector>

#include "filter/AlphaPyramid.h"
#include "filter/BlockSums.h"
#include "filter/FilterAlphaEdges.h"
#include "filter/PixelGrid.h"
#include "platform/TBitmap.h"

#if defined(__SSE2__) && defined(__x86_64__)
#define QX_MIP_FILL_SSE2 1
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr int32_t kNoThreshold = 0;
constexpr int32_t kNoFill = -1;
// Pixels per side of a texel of level 2 and of level 3, the first level the pyramid stores.
constexpr int32_t kLevel2Side = 4;
constexpr int32_t kLevel3Side = 8;

// Level 3 straight from the image, eight rows at a time: every pixel is read once.
void PullLevel3(const PixelGrid& grid, PyramidLevel& level) {
    constexpr float scale = 1.0f / (255.0f * kLevel3Side * kLevel3Side);
    std::vector<BlockSums> sums;
    for (int32_t ty = 0; ty < level.Height; ++ty) {
        SumBlockRow(grid, kLevel3Side * ty, kLevel3Side, sums);
        for (int32_t tx = 0; tx < level.Width; ++tx) {
            const uint32_t* s = sums[static_cast<size_t>(tx)].Sums;
            level.At(tx, ty) = PyramidTexel{s[0] * scale, s[1] * scale, s[2] * scale, s[3] * scale};
        }
    }
}

uint32_t ChannelByte(float value) {
    return static_cast<uint32_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

uint32_t TransparentWord(float blue, float green, float red) {
    return ChannelByte(red) << 16 | ChannelByte(green) << 8 | ChannelByte(blue);
}

// A texel's own alpha-weighted colour as a word with alpha 0.
uint32_t OwnWord(const BlockSums& own) {
    const float scale = 1.0f / static_cast<float>(own.Alpha());
    return TransparentWord(own.Sums[0] * scale, own.Sums[1] * scale, own.Sums[2] * scale);
}

// The resolved colours of one row of level-3 texels as words with alpha 0.
void PackLevel3Row(const PyramidLevel& level3, int32_t ty, std::vector<uint32_t>& words) {
    words.resize(static_cast<size_t>(level3.Width));
    for (int32_t tx = 0; tx < level3.Width; ++tx) {
        const PyramidTexel& colour = level3.At(tx, ty);
        words[static_cast<size_t>(tx)] = TransparentWord(colour.Blue, colour.Green, colour.Red);
    }
}

// The word each level-2 texel gives its transparent pixels: its own alpha-weighted colour, or
// when it is empty the colour of its level-3 texel. A texel of 16 opaque pixels has nothing
// to fill and is passed over.
void Level2Words(const std::vector<BlockSums>& sums, const std::vector<uint32_t>& level3Words,
                 std::vector<uint32_t>& words) {
    constexpr uint32_t kOpaqueTexel = 255 * kLevel2Side * kLevel2Side;
    words.resize(sums.size());
    for (size_t tx = 0; tx < sums.size(); ++tx) {
        const uint32_t alpha = sums[tx].Alpha();
        if (alpha == 0) {
            words[tx] = level3Words[tx / 2];
        } else if (alpha != kOpaqueTexel) {
            words[tx] = OwnWord(sums[tx]);
        }
    }
}

inline uint32_t KeepVisible(uint32_t pixel, uint32_t fill) {
    return (pixel & kAlphaMask) ? pixel : fill;
}

#if QX_MIP_FILL_SSE2
// The four pixels at `pixels` that are fully transparent take `fill`; the others stay. Four
// visible pixels are not written back, so the inside of shapes stays clean in the cache.
inline void FillFourPixels(uint32_t* pixels, uint32_t fill) {
    __m128i* at = reinterpret_cast<__m128i*>(pixels);
    const __m128i words = _mm_loadu_si128(at);
    const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(words, 24), _mm_setzero_si128());
    if (_mm_movemask_epi8(clear) == 0) {
        return;
    }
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

// The transparent pixels of a row take the word of the level-2 texel they lie in.
void FillRow(uint32_t* row, int32_t width, const std::vector<uint32_t>& words) {
    const int32_t whole = width / kLevel2Side;
    for (int32_t tx = 0; tx < whole; ++tx) {
        FillFourPixels(row + kLevel2Side * tx, words[static_cast<size_t>(tx)]);
    }
    for (int32_t x = kLevel2Side * whole; x < width; ++x) {
        row[x] = KeepVisible(row[x], words[static_cast<size_t>(whole)]);
    }
}

// Every fully transparent pixel takes the colour of its level-2 texel, worked out four rows at
// a time while those rows are at hand. Level 1 is never needed: a pixel whose 2 x 2 level-1
// texel holds a visible pixel touches that pixel, so it belongs to the first ring, which is
// given its own colour afterwards.
void FillFromLevel2(const PixelGrid& grid, const PyramidLevel& level3) {
    std::vector<BlockSums> sums;
    std::vector<uint32_t> level3Words;
    std::vector<uint32_t> words;
    for (int32_t top = 0; top < grid.height; top += kLevel2Side) {
        if (top % kLevel3Side == 0) {
            PackLevel3Row(level3, top / kLevel3Side, level3Words);
        }
        SumBlockRow(grid, top, kLevel2Side, sums);
        Level2Words(sums, level3Words, words);
        for (int32_t y = top; y < std::min(top + kLevel2Side, grid.height); ++y) {
            FillRow(grid.Row(y), grid.width, words);
        }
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
    PullLevel3(grid, levels.front());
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
