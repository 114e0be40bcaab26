/*
 * Gives every edge mode a label, a command-line word and the filter calls that carry it out.
 * ApplyEdgeMode works in place on the caller's 32-bit image, so comparing modes needs a fresh copy
 * for each. The two best modes run in two stages, a mip fill and then a solve over its result,
 * while the other modes make one call, or none for the stored image.
 */
#include "tools/halo/EdgeModes.h"

#include "filter/FilterAlphaEdges.h"
#include "filter/FilterAlphaEdgesBest.h"
#include "filter/FilterAlphaEdgesMip.h"
#include "tools/halo/FullBleed.h"
#include "tools/halo/LeastSquaresFloor.h"

namespace {

constexpr int32_t kNoThreshold = 0;
constexpr int32_t kBlack = 0x000000;
// Black is colour 0 and so a real fill; having no fill needs a value that is not a colour.
constexpr int32_t kNoFill = -1;

}  // namespace

const char* NameOfMode(EdgeMode mode) {
    switch (mode) {
        case EdgeMode::AsStored:
            return "as stored";
        case EdgeMode::Ring:
            return "ring";
        case EdgeMode::RingFill:
            return "ring + fill";
        case EdgeMode::FullBleed:
            return "full bleed";
        case EdgeMode::Mip:
            return "mip";
        case EdgeMode::Best:
            return "best";
        case EdgeMode::Floor:
            return "floor";
        case EdgeMode::BestLinear:
            return "best linear";
        case EdgeMode::FloorLinear:
            return "floor linear";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers
    // that check enum switches can point out a mode left out.
    return "?";
}

// None of these words holds a space or a comma, so several can be joined by commas in one unquoted
// argument.
const char* KeywordOfMode(EdgeMode mode) {
    switch (mode) {
        case EdgeMode::AsStored:
            return "stored";
        case EdgeMode::Ring:
            return "ring";
        case EdgeMode::RingFill:
            return "ring-fill";
        case EdgeMode::FullBleed:
            return "bleed";
        case EdgeMode::Mip:
            return "mip";
        case EdgeMode::Best:
            return "best";
        case EdgeMode::Floor:
            return "floor";
        case EdgeMode::BestLinear:
            return "best-linear";
        case EdgeMode::FloorLinear:
            return "floor-linear";
    }
    return "?";
}

void ApplyEdgeMode(EdgeMode mode, TBitmap& image, const LeastSquaresSettings& best,
                   const LeastSquaresSettings& bestLinear) {
    switch (mode) {
        case EdgeMode::AsStored:
            return;
        case EdgeMode::Ring:
            FilterAlphaEdges(image, kNoThreshold, true, kNoFill);
            return;
        case EdgeMode::RingFill:
            FilterAlphaEdges(image, kNoThreshold, true, kBlack);
            return;
        case EdgeMode::FullBleed:
            FullBleed(image);
            return;
        case EdgeMode::Mip:
            FilterAlphaEdgesMip(image, kNoThreshold);
            return;
        case EdgeMode::Best:
            // The fill must come first, because the solver starts from the colours it finds in the
            // image.
            FilterAlphaEdgesMip(image, kNoThreshold);
            SolveEdgeLeastSquares(image, best);
            return;
        case EdgeMode::Floor:
            LeastSquaresFloor(image);
            return;
        case EdgeMode::BestLinear: {
            // The settings are copied because Linear is forced on here, whatever the caller's own
            // settings say.
            LeastSquaresSettings linear = bestLinear;
            linear.Linear = true;
            FilterAlphaEdgesMip(image, kNoThreshold);
            SolveEdgeLeastSquares(image, linear);
            return;
        }
        case EdgeMode::FloorLinear:
            LeastSquaresFloor(image, true);
            return;
    }
}
