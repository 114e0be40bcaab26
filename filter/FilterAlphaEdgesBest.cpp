/*
 * Fills the image with the mip colours first, then has the least-squares solver refine them.
 */
#include "filter/FilterAlphaEdgesBest.h"

#include "filter/FilterAlphaEdgesMip.h"
#include "platform/TBitmap.h"

void FilterAlphaEdgesBest(TBitmap& image, int32_t threshold) {
    if (image.PixelFormat() != TPixelFormat::pf32bit) {
        return;
    }
    FilterAlphaEdgesMip(image, threshold);
    SolveEdgeLeastSquares(image, kBestFillSettings);
}
