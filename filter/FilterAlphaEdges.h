// The alpha edge filter: clears faint alpha below a threshold, then gives every fully
// transparent pixel that touches visible pixels the average colour of those neighbours (the
// four direct ones, or the four diagonal ones when no direct one is visible), and paints the
// other fully transparent pixels with a fill colour. Visible pixels never change, and only the
// threshold step changes alpha. Works in place on 32-bit images (other formats are left alone)
// and on images of 16-bit samples.
#pragma once

#include <array>
#include <cstdint>

#include "core/ImageView.h"

class TBitmap;

struct NeighbourOffset {
    int dx;
    int dy;
};

// Left, right, above, below.
extern const std::array<NeighbourOffset, 4> DirectNeighbours;
// Upper left, upper right, lower left, lower right.
extern const std::array<NeighbourOffset, 4> DiagonalNeighbours;

// The first step of the filter on its own: every alpha below the threshold becomes 0. A
// threshold below 2 changes nothing; images that are not 32-bit are left alone. The threshold
// counts in 8-bit steps whatever the samples: at 16 bits alpha below threshold x 257 is cleared.
void ApplyAlphaThreshold(TBitmap& image, int32_t threshold);
template <typename Sample>
void ApplyAlphaThreshold(const ImageView<Sample>& image, int32_t threshold);

// FillColor -1 means no fill colour; bits 24-31 of any other value are ignored. The fill colour
// is 0xRRGGBB in 8-bit samples; at 16 bits each sample is taken times 257, which keeps white
// white.
void FilterAlphaEdges(TBitmap& image, int32_t threshold, bool average, int32_t fillColor);
template <typename Sample>
void FilterAlphaEdges(const ImageView<Sample>& image, int32_t threshold, bool average,
                      int32_t fillColor);

// The memory the ring fill takes beside the image: none, it works in the image's rows.
inline constexpr uint64_t FilterAlphaEdgesMemory(uint32_t /*width*/, uint32_t /*height*/) {
    return 0;
}
