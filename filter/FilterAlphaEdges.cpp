#include "filter/FilterAlphaEdges.h"

#include "filter/PixelGrid.h"
#include "platform/TBitmap.h"

const std::array<NeighbourOffset, 4> DirectNeighbours = {{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
const std::array<NeighbourOffset, 4> DiagonalNeighbours = {{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;

// What the second step writes into a fully transparent pixel.
struct FillRule {
    bool average;
    bool fill;
    uint32_t fillWord;  // the fill colour with a zero alpha byte
};

struct NeighbourSums {
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    uint32_t count = 0;

    // Every visible neighbour counts the same, whatever its alpha.
    void AddIfVisible(uint32_t word) {
        if (word & kAlphaMask) {
            PixelParts parts = SplitPixel(word);
            red += parts.Red;
            green += parts.Green;
            blue += parts.Blue;
            ++count;
        }
    }
};

// Rewrites one fully transparent pixel from the sums of its visible neighbours. The word
// written always has alpha 0, so it never counts as a visible neighbour of a later pixel and
// the visiting order cannot change the result.
inline void ResolveTransparentPixel(const NeighbourSums& sums, const FillRule& rule,
                                    uint32_t& pixel) {
    if (sums.count > 0) {
        if (rule.average) {
            pixel = (sums.red / sums.count) << 16 | (sums.green / sums.count) << 8 |
                    (sums.blue / sums.count);
        }
    } else if (rule.fill) {
        pixel = rule.fillWord;
    }
}

NeighbourSums SumNeighbours(const PixelGrid& grid, int32_t x, int32_t y,
                            const std::array<NeighbourOffset, 4>& offsets) {
    NeighbourSums sums;
    for (const NeighbourOffset& offset : offsets) {
        sums.AddIfVisible(PixelAt(grid, x + offset.dx, y + offset.dy));
    }
    return sums;
}

// Pixels on the image's edge: their neighbours may lie outside, so every read is checked.
void FillBorderPixel(const PixelGrid& grid, int32_t x, int32_t y, const FillRule& rule) {
    uint32_t pixel = PixelAt(grid, x, y);
    if (pixel & kAlphaMask) {
        return;
    }
    NeighbourSums sums = SumNeighbours(grid, x, y, DirectNeighbours);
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
void FillInteriorPixels(const uint32_t* above, uint32_t* row, const uint32_t* below, int32_t width,
                        const FillRule& rule) {
    for (int32_t x = 1; x + 1 < width; ++x) {
        if (row[x] & kAlphaMask) {
            continue;
        }
        NeighbourSums sums;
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

void FillRow(const PixelGrid& grid, int32_t y, const FillRule& rule) {
    if (y == 0 || y == grid.height - 1) {
        for (int32_t x = 0; x < grid.width; ++x) {
            FillBorderPixel(grid, x, y, rule);
        }
        return;
    }
    FillBorderPixel(grid, 0, y, rule);
    FillInteriorPixels(grid.Row(y - 1), grid.Row(y), grid.Row(y + 1), grid.width, rule);
    if (grid.width > 1) {
        FillBorderPixel(grid, grid.width - 1, y, rule);
    }
}

// Alpha values below this limit are cleared; 0 when the threshold asks for nothing. Alpha
// never exceeds 255, so any threshold above 256 clears as much as 256 does.
uint32_t AlphaLimit(int32_t threshold) {
    if (threshold < 2) {
        return 0;
    }
    return threshold > 256 ? 256u : static_cast<uint32_t>(threshold);
}

void ClearFaintAlphaInRow(uint32_t* row, int32_t width, uint32_t limit) {
    for (int32_t x = 0; x < width; ++x) {
        if ((row[x] >> 24) < limit) {
            row[x] &= ~kAlphaMask;
        }
    }
}

void ClearFaintAlpha(const PixelGrid& grid, uint32_t limit) {
    if (limit == 0) {
        return;
    }
    for (int32_t y = 0; y < grid.height; ++y) {
        ClearFaintAlphaInRow(grid.Row(y), grid.width, limit);
    }
}

// Both steps in one sweep: the threshold runs one row ahead of the fill, so every row the fill
// reads has already been thresholded, and each row comes from memory once.
void ClearAndFill(const PixelGrid& grid, uint32_t limit, const FillRule& rule) {
    if (limit != 0) {
        ClearFaintAlphaInRow(grid.Row(0), grid.width, limit);
    }
    for (int32_t y = 0; y < grid.height; ++y) {
        if (limit != 0 && y + 1 < grid.height) {
            ClearFaintAlphaInRow(grid.Row(y + 1), grid.width, limit);
        }
        FillRow(grid, y, rule);
    }
}

bool HoldsPixelWords(const TBitmap& image) {
    return image.PixelFormat() == TPixelFormat::pf32bit && image.Width() > 0 && image.Height() > 0;
}

}  // namespace

void ApplyAlphaThreshold(TBitmap& image, int32_t threshold) {
    if (HoldsPixelWords(image)) {
        ClearFaintAlpha(MakePixelGrid(image), AlphaLimit(threshold));
    }
}

void FilterAlphaEdges(TBitmap& image, int32_t threshold, bool average, int32_t fillColor) {
    if (!HoldsPixelWords(image)) {
        return;
    }
    PixelGrid grid = MakePixelGrid(image);
    FillRule rule{average, fillColor != -1, static_cast<uint32_t>(fillColor) & ~kAlphaMask};
    if (!rule.average && !rule.fill) {
        // Nothing in the second step could change a pixel.
        ClearFaintAlpha(grid, AlphaLimit(threshold));
        return;
    }
    ClearAndFill(grid, AlphaLimit(threshold), rule);
}
