// The alpha edge filter: clears faint alpha below a threshold, then gives every fully
// transparent pixel that touches visible pixels the average colour of those neighbours (the
// four direct ones, or the four diagonal ones when no direct one is visible), and paints the
// other fully transparent pixels with a fill colour. Visible pixels never change, and only the
// threshold step changes alpha. Works in place on 32-bit images; other formats are left alone.
#pragma once

#include <array>
#include <cstdint>

class TBitmap;

struct PixelParts {
    uint32_t Alpha;
    uint32_t Red;
    uint32_t Green;
    uint32_t Blue;
};

struct NeighbourOffset {
    int dx;
    int dy;
};

// Left, right, above, below.
extern const std::array<NeighbourOffset, 4> DirectNeighbours;
// Upper left, upper right, lower left, lower right.
extern const std::array<NeighbourOffset, 4> DiagonalNeighbours;

inline PixelParts SplitPixel(uint32_t word) {
    return PixelParts{word >> 24, (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF};
}

// The first step of the filter on its own: every alpha below the threshold becomes 0. A
// threshold below 2 changes nothing; images that are not 32-bit are left alone.
void ApplyAlphaThreshold(TBitmap& image, int32_t threshold);

// FillColor -1 means no fill colour; bits 24-31 of any other value are ignored.
void FilterAlphaEdges(TBitmap& image, int32_t threshold, bool average, int32_t fillColor);
