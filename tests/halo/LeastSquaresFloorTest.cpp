#include "tools/halo/LeastSquaresFloor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "filter/FilterAlphaEdgesBest.h"
#include "filter/FilterAlphaEdgesMip.h"
#include "platform/TBitmap.h"
#include "support/WordImages.h"
#include "tools/halo/HaloMeasure.h"

namespace {

using testsupport::MakeWordImage;
using testsupport::Words;
using testsupport::WordsOf;

// A sprite as artists export them: discs of changing colour with anti-aliased edges whose
// faint pixels are darkened, on a transparent ground that hides black.
Words DiscSprite(int32_t side) {
    Words words(static_cast<size_t>(side) * side, 0);
    struct Disc {
        double x, y, r;
        uint32_t colour;
    };
    const Disc discs[] = {{50, 60, 37, 0xE04020},
                          {130, 70, 25, 0x30C060},
                          {100, 140, 45, 0x4060E0},
                          {160, 160, 12, 0xF0F030}};
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            for (const Disc& d : discs) {
                const double distance = std::hypot(x + 0.5 - d.x, y + 0.5 - d.y);
                const double coverage = std::clamp(d.r - distance + 0.5, 0.0, 1.0);
                if (coverage <= 0) {
                    continue;
                }
                const auto alpha = static_cast<uint32_t>(std::lround(255 * coverage));
                const uint32_t shade = (x * 7 + y * 3) % 64;
                uint32_t colour = d.colour + (shade << 8);
                if (alpha < 128) {
                    colour = (colour >> 2) & 0x3F3F3F;  // the dark fringe of a bad export
                }
                words[static_cast<size_t>(y) * side + x] = alpha << 24 | (colour & 0xFFFFFF);
            }
        }
    }
    return words;
}

// The floor converges, and the product's few steps take the halo from the mip fill's most of the
// way to it at every scale (on this sprite, whose transparent areas are wide, conjugate
// gradients need more steps than the product takes to come within a tenth of the floor).
TEST(LeastSquaresFloor, ConvergesAndBestComesNearItOnASprite) {
    constexpr int32_t kSide = 96;
    const Words sprite = DiscSprite(kSide);
    auto floor = MakeWordImage(kSide, kSide, sprite);
    const LeastSquaresReport report = LeastSquaresFloor(*floor);
    ASSERT_GT(report.Unknowns, 0u);
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_LE(report.RelativeResidual[c], kFloorSettings.Tolerance) << c;
    }
    auto best = MakeWordImage(kSide, kSide, sprite);
    FilterAlphaEdgesBest(*best, 0);
    auto mip = MakeWordImage(kSide, kSide, sprite);
    FilterAlphaEdgesMip(*mip, 0);
    const auto floorErrors = MeasureHalo(*floor);
    const auto bestErrors = MeasureHalo(*best);
    const auto mipErrors = MeasureHalo(*mip);
    for (size_t s = 0; s < kHaloScales; ++s) {
        SCOPED_TRACE(kHaloScaleNames[s]);
        ASSERT_TRUE(floorErrors[s] && bestErrors[s] && mipErrors[s]);
        EXPECT_LT(*bestErrors[s], *mipErrors[s]);
        EXPECT_LE(*bestErrors[s], 2.0 * *floorErrors[s]);
    }
}

// Under the measure in linear light, the fill solved in linear light leaves less halo than its
// twin solved on the codes: converged, at every scale; with the product's few steps, at mip
// levels 2 to 4, where the fill matters most.
TEST(LeastSquaresFloor, LinearFillLowersTheHaloInLinearLight) {
    constexpr int32_t kSide = 96;
    const Words sprite = DiscSprite(kSide);
    auto floor = MakeWordImage(kSide, kSide, sprite);
    LeastSquaresFloor(*floor);
    auto linearFloor = MakeWordImage(kSide, kSide, sprite);
    const LeastSquaresReport report = LeastSquaresFloor(*linearFloor, true);
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_LE(report.RelativeResidual[c], kFloorSettings.Tolerance) << c;
    }
    auto best = MakeWordImage(kSide, kSide, sprite);
    FilterAlphaEdgesBest(*best, 0);
    auto linearBest = MakeWordImage(kSide, kSide, sprite);
    FilterAlphaEdgesBest(*linearBest, 0, FillLight::Linear);
    const auto floorErrors = MeasureHalo(*floor, HaloLight::Linear);
    const auto linearFloorErrors = MeasureHalo(*linearFloor, HaloLight::Linear);
    const auto bestErrors = MeasureHalo(*best, HaloLight::Linear);
    const auto linearBestErrors = MeasureHalo(*linearBest, HaloLight::Linear);
    for (size_t s = 0; s < kHaloScales; ++s) {
        SCOPED_TRACE(kHaloScaleNames[s]);
        ASSERT_TRUE(floorErrors[s] && linearFloorErrors[s] && bestErrors[s] && linearBestErrors[s]);
        EXPECT_LT(*linearFloorErrors[s], *floorErrors[s]);
        if (s >= 2) {
            EXPECT_LT(*linearBestErrors[s], *bestErrors[s]);
        }
    }
}

}  // namespace
