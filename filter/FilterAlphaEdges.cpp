#include "filter/FilterAlphaEdges.h"

#include "platform/BitmapView.h"
#include "platform/TBitmap.h"

const std::array<NeighbourOffset, 4> DirectNeighbours = {{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
const std::array<NeighbourOffset, 4> DiagonalNeighbours = {{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};

namespace {

// What the second step writes into a fully transparent pixel.
template <typename Sample>
struct FillRule {
    bool average;
    bool fill;
    PixelWord<Sample> fillWord;  // the fill colour with a zero alpha sample
};

// Four samples of at most 16 bits each add up within 32 bits.
template <typename Sample>
struct NeighbourSums {
    using Traits = SampleTraits<Sample>;
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    uint32_t count = 0;

    // Every visible neighbour counts the same, whatever its alpha.
    void AddIfVisible(PixelWord<Sample> word) {
        if (word & Traits::kAlphaMask) {
            blue += Traits::Channel(word, 0);
            green += Traits::Channel(word, 1);
            red += Traits::Channel(word, 2);
            ++count;
        }
    }
};

// Rewrites one fully transparent pixel from the sums of its visible neighbours. The word
// written always has alpha 0, so it never counts as a visible neighbour of a later pixel and
// the visiting order cannot change the result.
template <typename Sample>
inline void ResolveTransparentPixel(const NeighbourSums<Sample>& sums, const FillRule<Sample>& rule,
                                    PixelWord<Sample>& pixel) {
    if (sums.count > 0) {
        if (rule.average) {
            pixel = SampleTraits<Sample>::Compose(sums.blue / sums.count, sums.green / sums.count,
                                                  sums.red / sums.count, 0);
        }
    } else if (rule.fill) {
        pixel = rule.fillWord;
    }
}

template <typename Sample>
NeighbourSums<Sample> SumNeighbours(const ImageView<Sample>& grid, int32_t x, int32_t y,
                                    const std::array<NeighbourOffset, 4>& offsets) {
    NeighbourSums<Sample> sums;
    for (const NeighbourOffset& offset : offsets) {
        sums.AddIfVisible(PixelAt(grid, x + offset.dx, y + offset.dy));
    }
    return sums;
}

// Pixels on the image's edge: their neighbours may lie outside, so every read is checked.
template <typename Sample>
void FillBorderPixel(const ImageView<Sample>& grid, int32_t x, int32_t y,
                     const FillRule<Sample>& rule) {
    PixelWord<Sample> pixel = PixelAt(grid, x, y);
    if (pixel & SampleTraits<Sample>::kAlphaMask) {
        return;
    }
    NeighbourSums<Sample> sums = SumNeighbours(grid, x, y, DirectNeighbours);
    if (sums.count == 0) {
        sums = SumNeighbours(grid, x, y, DiagonalNeighbours);
    }
    ResolveTransparentPixel(sums, rule, pixel);
    SetPixelAt(grid, x, y, pixel);
}

// Pixels away from the edge have all eight neighbours inside the image, so they are read
// straight from the three rows. Visible pixels, usually the bulk of an image, cost one test;
// a transparent pixel first asks whether any neighbour is visible at all, which settles the
// common case of pixels deep inside a transparent area without summing anything.
template <typename Sample, typename Word = PixelWord<Sample>>
void FillInteriorPixels(const Word* above, Word* row, const Word* below, int32_t width,
                        const FillRule<Sample>& rule) {
    constexpr Word kAlphaMask = SampleTraits<Sample>::kAlphaMask;
    for (int32_t x = 1; x + 1 < width; ++x) {
        if (row[x] & kAlphaMask) {
            continue;
        }
        NeighbourSums<Sample> sums;
        if ((row[x - 1] | row[x + 1] | above[x] | below[x]) & kAlphaMask) {
            sums.AddIfVisible(row[x - 1]);
            sums.AddIfVisible(row[x + 1]);
            sums.AddIfVisible(above[x]);
            sums.AddIfVisible(below[x]);
        } else if ((above[x - 1] | above[x + 1] | below[x - 1] | below[x + 1]) & kAlphaMask) {
            sums.AddIfVisible(above[x - 1]);
            sums.AddIfVisible(above[x + 1]);
            sums.AddIfVisible(below[x - 1]);
            sums.AddIfVisible(below[x + 1]);
        }
        ResolveTransparentPixel(sums, rule, row[x]);
    }
}

template <typename Sample>
void FillRow(const ImageView<Sample>& grid, int32_t y, const FillRule<Sample>& rule) {
    if (y == 0 || y == grid.Height - 1) {
        for (int32_t x = 0; x < grid.Width; ++x) {
            FillBorderPixel(grid, x, y, rule);
        }
        return;
    }
    FillBorderPixel(grid, 0, y, rule);
    FillInteriorPixels<Sample>(grid.Row(y - 1), grid.Row(y), grid.Row(y + 1), grid.Width, rule);
    if (grid.Width > 1) {
        FillBorderPixel(grid, grid.Width - 1, y, rule);
    }
}

// Alpha values below this limit are cleared; 0 when the threshold asks for nothing. The
// threshold counts 8-bit steps, each 257 steps of 16 bits (65535 = 255 x 257). Alpha never
// exceeds its largest sample, so any threshold above 256 clears as much as 256 does.
template <typename Sample>
uint32_t AlphaLimit(int32_t threshold) {
    if (threshold < 2) {
        return 0;
    }
    const uint32_t steps = threshold > 256 ? 256u : static_cast<uint32_t>(threshold);
    return steps * (SampleTraits<Sample>::kMax / 255);
}

template <typename Sample>
void ClearFaintAlphaInRow(PixelWord<Sample>* row, int32_t width, uint32_t limit) {
    using Traits = SampleTraits<Sample>;
    for (int32_t x = 0; x < width; ++x) {
        if (Traits::Alpha(row[x]) < limit) {
            row[x] &= ~Traits::kAlphaMask;
        }
    }
}

template <typename Sample>
void ClearFaintAlpha(const ImageView<Sample>& grid, uint32_t limit) {
    if (limit == 0) {
        return;
    }
    for (int32_t y = 0; y < grid.Height; ++y) {
        ClearFaintAlphaInRow<Sample>(grid.Row(y), grid.Width, limit);
    }
}

// Both steps in one sweep: the threshold runs one row ahead of the fill, so every row the fill
// reads has already been thresholded, and each row comes from memory once.
template <typename Sample>
void ClearAndFill(const ImageView<Sample>& grid, uint32_t limit, const FillRule<Sample>& rule) {
    if (limit != 0) {
        ClearFaintAlphaInRow<Sample>(grid.Row(0), grid.Width, limit);
    }
    for (int32_t y = 0; y < grid.Height; ++y) {
        if (limit != 0 && y + 1 < grid.Height) {
            ClearFaintAlphaInRow<Sample>(grid.Row(y + 1), grid.Width, limit);
        }
        FillRow(grid, y, rule);
    }
}

// The fill colour 0xRRGGBB as a word of the sample size with alpha 0.
template <typename Sample>
PixelWord<Sample> FillWord(int32_t fillColor) {
    using Traits = SampleTraits<Sample>;
    const auto colour = static_cast<uint32_t>(fillColor);
    constexpr uint32_t scale = Traits::kMax / 255;
    return Traits::Compose((colour & 0xFF) * scale, (colour >> 8 & 0xFF) * scale,
                           (colour >> 16 & 0xFF) * scale, 0);
}

bool HoldsPixelWords(const TBitmap& image) {
    return image.PixelFormat() == TPixelFormat::pf32bit && image.Width() > 0 && image.Height() > 0;
}

}  // namespace

template <typename Sample>
void ApplyAlphaThreshold(const ImageView<Sample>& image, int32_t threshold) {
    ClearFaintAlpha(image, AlphaLimit<Sample>(threshold));
}

template <typename Sample>
void FilterAlphaEdges(const ImageView<Sample>& image, int32_t threshold, bool average,
                      int32_t fillColor) {
    if (image.Width <= 0 || image.Height <= 0) {
        return;
    }
    const FillRule<Sample> rule{average, fillColor != -1, FillWord<Sample>(fillColor)};
    if (!rule.average && !rule.fill) {
        // Nothing in the second step could change a pixel.
        ClearFaintAlpha(image, AlphaLimit<Sample>(threshold));
        return;
    }
    ClearAndFill(image, AlphaLimit<Sample>(threshold), rule);
}

template void ApplyAlphaThreshold(const ImageView<uint8_t>&, int32_t);
template void ApplyAlphaThreshold(const ImageView<uint16_t>&, int32_t);
template void FilterAlphaEdges(const ImageView<uint8_t>&, int32_t, bool, int32_t);
template void FilterAlphaEdges(const ImageView<uint16_t>&, int32_t, bool, int32_t);

void ApplyAlphaThreshold(TBitmap& image, int32_t threshold) {
    if (HoldsPixelWords(image)) {
        ApplyAlphaThreshold(ViewOfBitmap(image), threshold);
    }
}

void FilterAlphaEdges(TBitmap& image, int32_t threshold, bool average, int32_t fillColor) {
    if (HoldsPixelWords(image)) {
        FilterAlphaEdges(ViewOfBitmap(image), threshold, average, fillColor);
    }
}
