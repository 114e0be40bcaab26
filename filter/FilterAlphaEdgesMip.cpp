#include "filter/FilterAlphaEdgesMip.h"

#include <algorithm>
#include <vector>

#include "filter/AlphaPyramid.h"
#include "filter/BlockSums.h"
#include "filter/FilterAlphaEdges.h"
#include "platform/BitmapView.h"
#include "platform/TBitmap.h"

#if defined(__SSE2__) && defined(__x86_64__)
#define QX_MIP_FILL_SSE2 1
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kNoThreshold = 0;
constexpr int32_t kNoFill = -1;
// Pixels per side of a texel of level 2 and of level 3, the first level the pyramid stores.
constexpr int32_t kLevel2Side = 4;
constexpr int32_t kLevel3Side = 8;

// Level 3 straight from the image, eight rows at a time: every pixel is read once. The texels
// hold colours in the samples' own range and coverage from 0 to 1.
template <typename Sample>
void PullLevel3(const ImageView<Sample>& grid, PyramidLevel& level) {
    constexpr float scale =
        1.0f / (static_cast<float>(SampleTraits<Sample>::kMax) * kLevel3Side * kLevel3Side);
    std::vector<BlockSums<Sample>> sums;
    for (int32_t ty = 0; ty < level.Height; ++ty) {
        SumBlockRow<Sample>(grid, kLevel3Side * ty, kLevel3Side, sums);
        for (int32_t tx = 0; tx < level.Width; ++tx) {
            const auto* s = sums[static_cast<size_t>(tx)].Sums;
            level.At(tx, ty) =
                PyramidTexel{static_cast<float>(s[0]) * scale, static_cast<float>(s[1]) * scale,
                             static_cast<float>(s[2]) * scale, static_cast<float>(s[3]) * scale};
        }
    }
}

template <typename Sample>
uint32_t ChannelSample(float value) {
    constexpr auto kMax = static_cast<float>(SampleTraits<Sample>::kMax);
    return static_cast<uint32_t>(std::clamp(value, 0.0f, kMax) + 0.5f);
}

template <typename Sample>
PixelWord<Sample> TransparentWord(float blue, float green, float red) {
    return SampleTraits<Sample>::Compose(ChannelSample<Sample>(blue), ChannelSample<Sample>(green),
                                         ChannelSample<Sample>(red), 0);
}

// A texel's own alpha-weighted colour as a word with alpha 0.
template <typename Sample>
PixelWord<Sample> OwnWord(const BlockSums<Sample>& own) {
    const float scale = 1.0f / static_cast<float>(own.Alpha());
    return TransparentWord<Sample>(static_cast<float>(own.Sums[0]) * scale,
                                   static_cast<float>(own.Sums[1]) * scale,
                                   static_cast<float>(own.Sums[2]) * scale);
}

// The resolved colours of one row of level-3 texels as words with alpha 0.
template <typename Sample>
void PackLevel3Row(const PyramidLevel& level3, int32_t ty, std::vector<PixelWord<Sample>>& words) {
    words.resize(static_cast<size_t>(level3.Width));
    for (int32_t tx = 0; tx < level3.Width; ++tx) {
        const PyramidTexel& colour = level3.At(tx, ty);
        words[static_cast<size_t>(tx)] =
            TransparentWord<Sample>(colour.Blue, colour.Green, colour.Red);
    }
}

// The word each level-2 texel gives its transparent pixels: its own alpha-weighted colour, or
// when it is empty the colour of its level-3 texel. A texel of 16 opaque pixels has nothing
// to fill and is passed over.
template <typename Sample>
void Level2Words(const std::vector<BlockSums<Sample>>& sums,
                 const std::vector<PixelWord<Sample>>& level3Words,
                 std::vector<PixelWord<Sample>>& words) {
    constexpr uint64_t kOpaqueTexel =
        uint64_t{SampleTraits<Sample>::kMax} * kLevel2Side * kLevel2Side;
    words.resize(sums.size());
    for (size_t tx = 0; tx < sums.size(); ++tx) {
        const uint64_t alpha = sums[tx].Alpha();
        if (alpha == 0) {
            words[tx] = level3Words[tx / 2];
        } else if (alpha != kOpaqueTexel) {
            words[tx] = OwnWord(sums[tx]);
        }
    }
}

template <typename Word>
inline Word KeepVisible(Word pixel, Word fill, Word alphaMask) {
    return (pixel & alphaMask) ? pixel : fill;
}

// The four pixels at `pixels` that are fully transparent take `fill`; the others stay.
inline void FillFourPixels(uint64_t* pixels, uint64_t fill) {
    for (int i = 0; i < 4; ++i) {
        pixels[i] = KeepVisible(pixels[i], fill, SampleTraits<uint16_t>::kAlphaMask);
    }
}

#if QX_MIP_FILL_SSE2
// Four visible pixels are not written back, so the inside of shapes stays clean in the cache.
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
        pixels[i] = KeepVisible(pixels[i], fill, SampleTraits<uint8_t>::kAlphaMask);
    }
}
#endif

// The transparent pixels of a row take the word of the level-2 texel they lie in.
template <typename Sample>
void FillRow(PixelWord<Sample>* row, int32_t width, const std::vector<PixelWord<Sample>>& words) {
    const int32_t whole = width / kLevel2Side;
    for (int32_t tx = 0; tx < whole; ++tx) {
        FillFourPixels(row + kLevel2Side * tx, words[static_cast<size_t>(tx)]);
    }
    for (int32_t x = kLevel2Side * whole; x < width; ++x) {
        row[x] = KeepVisible(row[x], words[static_cast<size_t>(whole)],
                             SampleTraits<Sample>::kAlphaMask);
    }
}

// Every fully transparent pixel takes the colour of its level-2 texel, worked out four rows at
// a time while those rows are at hand. Level 1 is never needed: a pixel whose 2 x 2 level-1
// texel holds a visible pixel touches that pixel, so it belongs to the first ring, which is
// given its own colour afterwards.
template <typename Sample>
void FillFromLevel2(const ImageView<Sample>& grid, const PyramidLevel& level3) {
    std::vector<BlockSums<Sample>> sums;
    std::vector<PixelWord<Sample>> level3Words;
    std::vector<PixelWord<Sample>> words;
    for (int32_t top = 0; top < grid.Height; top += kLevel2Side) {
        if (top % kLevel3Side == 0) {
            PackLevel3Row<Sample>(level3, top / kLevel3Side, level3Words);
        }
        SumBlockRow<Sample>(grid, top, kLevel2Side, sums);
        Level2Words<Sample>(sums, level3Words, words);
        for (int32_t y = top; y < std::min(top + kLevel2Side, grid.Height); ++y) {
            FillRow<Sample>(grid.Row(y), grid.Width, words);
        }
    }
}

}  // namespace

template <typename Sample>
void FilterAlphaEdgesMip(const ImageView<Sample>& grid, int32_t threshold) {
    if (grid.Width <= 0 || grid.Height <= 0) {
        return;
    }
    ApplyAlphaThreshold(grid, threshold);
    std::vector<PyramidLevel> levels = MakePyramidLevels(grid.Width, grid.Height);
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
    FilterAlphaEdges(grid, kNoThreshold, true, kNoFill);
}

template void FilterAlphaEdgesMip(const ImageView<uint8_t>&, int32_t);
template void FilterAlphaEdgesMip(const ImageView<uint16_t>&, int32_t);

void FilterAlphaEdgesMip(TBitmap& image, int32_t threshold) {
    if (image.PixelFormat() == TPixelFormat::pf32bit) {
        FilterAlphaEdgesMip(ViewOfBitmap(image), threshold);
    }
}

uint64_t FilterAlphaEdgesMipMemory(uint32_t width, uint32_t height) {
    return uint64_t{width} * height / 2 + (uint64_t{64} << 10);
}
