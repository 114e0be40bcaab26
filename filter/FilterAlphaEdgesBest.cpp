#include "filter/FilterAlphaEdgesBest.h"

#include "filter/EdgeLeastSquares.h"
#include "filter/FilterAlphaEdgesMip.h"
#include "platform/TBitmap.h"

namespace {

constexpr LeastSquaresSettings kBestSettings{0.0f, 4, 10, 1e-2};

}  // namespace

void FilterAlphaEdgesBest(TBitmap& image, int32_t threshold) {
    if (image.PixelFormat() != TPixelFormat::pf32bit) {
        return;
    }
    FilterAlphaEdgesMip(image, threshold);
    SolveEdgeLeastSquares(image, kBestSettings);
}
