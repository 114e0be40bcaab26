/*
 * Runs two in-place passes over one image, the mip fill and then a least-squares solve, with every
 * overload ending in the same three-argument template.
 */
#include "filter/FilterAlphaEdgesBest.h"

#include "filter/FilterAlphaEdgesMip.h"
#include "platform/BitmapView.h"
#include "platform/TBitmap.h"

template <typename Sample>
void FilterAlphaEdgesBest(const ImageView<Sample>& image, int32_t threshold, FillLight light) {
    // Has to come first: it clears the faint alpha, and the solve, which is given no threshold,
    // starts from the colours left here.
    FilterAlphaEdgesMip(image, threshold);
    SolveEdgeLeastSquares(image,
                          light == FillLight::Linear ? kLinearFillSettings : kBestFillSettings);
}

// The template bodies are visible only in this file, so another sample type needs its own
// instantiation to link.
template void FilterAlphaEdgesBest(const ImageView<uint8_t>&, int32_t, FillLight);
template void FilterAlphaEdgesBest(const ImageView<uint16_t>&, int32_t, FillLight);

template <typename Sample>
void FilterAlphaEdgesBest(const ImageView<Sample>& image, int32_t threshold) {
    FilterAlphaEdgesBest(image, threshold, FillLight::Stored);
}

template void FilterAlphaEdgesBest(const ImageView<uint8_t>&, int32_t);
template void FilterAlphaEdgesBest(const ImageView<uint16_t>&, int32_t);

void FilterAlphaEdgesBest(TBitmap& image, int32_t threshold, FillLight light) {
    if (image.PixelFormat() != TPixelFormat::pf32bit) {
        return;
    }
    FilterAlphaEdgesBest(ViewOfBitmap(image), threshold, light);
}

void FilterAlphaEdgesBest(TBitmap& image, int32_t threshold) {
    FilterAlphaEdgesBest(image, threshold, FillLight::Stored);
}

uint64_t FilterAlphaEdgesBestMemory(uint32_t width, uint32_t height) {
    const uint64_t mip = FilterAlphaEdgesMipMemory(width, height);
    const uint64_t solve = EdgeLeastSquaresMemory(width, height);
    // Compares before adding, since the unsigned sum would wrap: with mip at 10, any solve above
    // UINT64_MAX - 10 yields UINT64_MAX.
    return solve > UINT64_MAX - mip ? UINT64_MAX : mip + solve;
}
