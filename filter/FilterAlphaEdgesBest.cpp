#include "filter/FilterAlphaEdgesBest.h"

#include "filter/EdgeLeastSquares.h"
#include "filter/FilterAlphaEdgesMip.h"
#include "platform/TBitmap.h"

namespace {

// Chosen by measurement on real sprite sets (docs/edge-modes.md has the figures): three rounds
// of four steps come within a few percent of the converged floor, at about twelve products of
// the operator per channel; a smoothness term made the files larger, not smaller (it turns the
// flat 4 x 4 blocks into gradients), so there is none; rounding the first ring's changes to
// steps of 12 brings the files back to about the mip fill's size.
constexpr LeastSquaresSettings kBestSettings{0.0f, 3, 4, 1e-2, 0, 12.0f};

}  // namespace

void FilterAlphaEdgesBest(TBitmap& image, int32_t threshold) {
    if (image.PixelFormat() != TPixelFormat::pf32bit) {
        return;
    }
    FilterAlphaEdgesMip(image, threshold);
    SolveEdgeLeastSquares(image, kBestSettings);
}
