#include "tools/halo/HaloMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "filter/FilterAlphaEdges.h"
#include "platform/TBitmap.h"
#include "support/WordImages.h"

namespace {

using testsupport::MakeWordImage;
using testsupport::Words;

constexpr uint32_t kClear = 0x00000000;

// Errors worked out by hand; -1 where no sample has alpha above 0.
struct HaloCase {
    const char* name;
    int32_t width;
    int32_t height;
    Words words;
    double bilinear;
    double mip1;
    double mip2;
};

void PrintTo(const HaloCase& c, std::ostream* os) {
    *os << c.name;
}

class HaloCases : public testing::TestWithParam<HaloCase> {};

void ExpectError(const std::optional<double>& error, double expected, const char* scale) {
    if (expected < 0) {
        EXPECT_FALSE(error.has_value()) << scale;
        return;
    }
    ASSERT_TRUE(error.has_value()) << scale;
    EXPECT_NEAR(*error, expected, 1e-9) << scale;
}

TEST_P(HaloCases, MatchesHandWorkedErrors) {
    const HaloCase& c = GetParam();
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        auto image = MakeWordImage(c.width, c.height, c.words, topDown);
        const auto errors = MeasureHalo(*image);
        ExpectError(errors[0], c.bilinear, "bilinear");
        ExpectError(errors[1], c.mip1, "mip1");
        ExpectError(errors[2], c.mip2, "mip2");
        // Mip levels 3 and 4 cover these small images whole, as level 2 already does.
        ExpectError(errors[3], c.mip2, "mip3");
        ExpectError(errors[4], c.mip2, "mip4");
    }
}

// clang-format off
const HaloCase kHaloCases[] = {
    // With one alpha everywhere the plain mean is the alpha-weighted mean, whatever the colours.
    {"EqualAlphaEverywhereHasNoHalo", 3, 2,
     {0x80102030, 0x80405060, 0x80FFFFFF, 0x80000000, 0x80102030, 0x80123456}, 0, 0, 0},
    {"NoVisiblePixelHasNothingToMeasure", 2, 2, {kClear, 0x00FFFFFF, kClear, kClear},
     -1, -1, -1},
    // Opaque red 255 beside three transparent black pixels. Only the footprint of the top-left
    // texel (and every mip block, the whole image) reaches the red pixel: plain mean red 63.75
    // against 255, the other channels agree, so (255 - 63.75) / 3 = 63.75.
    {"OneRedPixelAmongBlack", 2, 2, {0xFFFF0000, kClear, kClear, kClear}, 63.75, 63.75, 63.75},
    // Opaque red 255 and blue 255 at alpha 85. Footprint of texel 0: plain (127.5, 0, 127.5),
    // alpha-weighted (191.25, 0, 63.75), error 42.5, weight alpha 170. Texel 1 (clamped) sees
    // blue alone: error 0, weight 85. Bilinear: 170 * 42.5 / 255 = 28.333...
    {"AlphaWeightsTheTrueColourAndTheSamples", 2, 1, {0xFFFF0000, 0x550000FF},
     170.0 * 42.5 / 255.0, 42.5, 42.5},
    // White, transparent black, opaque black. Mip 1 has the blocks {0, 1} (error 127.5,
    // weight 127.5) and {2} cut short (error 0, weight 255): 127.5 * 127.5 / 382.5 = 42.5.
    // Mip 2 has one block: plain 85, alpha-weighted 127.5 in every channel, error 42.5.
    // Bilinear: texel 0 like block {0, 1}; texel 1 sees black only (error 0, weight 127.5);
    // texel 2, clamped, black only (error 0, weight 255).
    {"LastBlockOfAnOddSizeIsCutShort", 3, 1, {0xFFFFFFFF, kClear, 0xFF000000},
     127.5 * 127.5 / 510.0, 42.5, 42.5},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(HandMade, HaloCases, testing::ValuesIn(kHaloCases),
                         [](const testing::TestParamInfo<HaloCase>& param) {
                             return std::string(param.param.name);
                         });

// The ring mode gives the transparent pixels of the red example the red they border, so no
// footprint and no block shows anything but red any more.
TEST(HaloMeasure, RingFixOfOneRedPixelLeavesNoHalo) {
    auto image = MakeWordImage(2, 2, {0xFFFF0000, kClear, kClear, kClear});
    FilterAlphaEdges(*image, 0, true, -1);
    for (const auto& error : MeasureHalo(*image)) {
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, 0.0);
    }
}

// The sRGB code of linear light l (0..1), written out here rather than taken from the
// filter's transfer function.
double EncodeSrgb(double l) {
    return 255.0 * (l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055);
}

// In linear light the texels average as light, and the means are compared as sRGB codes.
TEST(HaloMeasure, LinearLightAveragesLightAndComparesCodes) {
    // Opaque red beside three transparent black pixels: every sample shows a quarter of red's
    // light, code 136.96, against 255 (the stored measure: 63.75, against 255).
    auto red = MakeWordImage(2, 2, {0xFFFF0000, kClear, kClear, kClear});
    for (const auto& error : MeasureHalo(*red, HaloLight::Linear)) {
        ASSERT_TRUE(error.has_value());
        EXPECT_NEAR(*error, (255.0 - EncodeSrgb(0.25)) / 3.0, 1e-9);
    }
    // Opaque white, transparent black, opaque black in a row. Mip 1: the block {white, clear}
    // shows half of white's light, code 187.5, against 255, weight 127.5; {black} none.
    auto row = MakeWordImage(3, 1, {0xFFFFFFFF, kClear, 0xFF000000});
    const auto errors = MeasureHalo(*row, HaloLight::Linear);
    ASSERT_TRUE(errors[1].has_value());
    EXPECT_NEAR(*errors[1], 127.5 * (255.0 - EncodeSrgb(0.5)) / 382.5, 1e-9);
    // Mip 2: one block, a third of white's light shown, half of it wanted (alpha-weighted).
    ASSERT_TRUE(errors[2].has_value());
    EXPECT_NEAR(*errors[2], EncodeSrgb(0.5) - EncodeSrgb(1.0 / 3.0), 1e-9);
    // With one alpha everywhere the plain mean is the alpha-weighted mean in light too.
    auto even = MakeWordImage(2, 2, {0x80102030, 0x80405060, 0x80FFFFFF, 0x80000000});
    for (const auto& error : MeasureHalo(*even, HaloLight::Linear)) {
        ASSERT_TRUE(error.has_value());
        EXPECT_NEAR(*error, 0.0, 1e-9);
    }
}

TEST(HaloMeasure, OtherFormatsHaveNothingToMeasure) {
    TBitmap rgb;
    rgb.SetPixelFormat(TPixelFormat::pf24bit);
    rgb.SetSize(2, 2);
    for (const auto& error : MeasureHalo(rgb)) {
        EXPECT_FALSE(error.has_value());
    }
}

}  // namespace
