// The best edge mode solved in linear light.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "filter/EdgeLeastSquares.h"
#include "filter/FilterAlphaEdgesBest.h"
#include "filter/FilterAlphaEdgesMip.h"
#include "platform/TBitmap.h"
#include "support/WordImages.h"

namespace {

using testsupport::MakeWordImage;
using testsupport::Words;
using testsupport::WordsOf;

constexpr uint32_t kClear = 0x00000000;

// The checkerboard of FilterAlphaEdgesBestTest in linear light: grey 200 and grey 100, opaque,
// with two unknowns u and v. The samples ask u + v = L(200) + L(100) (the full footprint and
// every mip level, weight 10.5 together) and u = L(100) (the clamped footprints, 0.5 each),
// where L(c) = 255 ((c / 255 + 0.055) / 1.055)^2.4: L(200) = 147.283, L(100) = 32.497. With
// u = v the optimum is u = (5.25 (L(200) + L(100)) / 2 + 0.5 L(100)) / 5.75 = 84.899 of linear
// light, nearest to code 156 (L(156) = 84.775, L(157) = 85.977); solved on the codes it is 146.
TEST(FilterAlphaEdgesBestLinear, GivesTheHandWorkedOptimumInLinearLight) {
    LeastSquaresSettings converged{0.0f, 1000, 6, 1e-5};
    converged.Linear = true;
    for (bool topDown : {false, true}) {
        auto image = MakeWordImage(2, 2, {0xFFC8C8C8, kClear, kClear, 0xFF646464}, topDown);
        FilterAlphaEdgesMip(*image, 0);
        SolveEdgeLeastSquares(*image, converged);
        EXPECT_EQ(WordsOf(*image), (Words{0xFFC8C8C8, 0x009C9C9C, 0x009C9C9C, 0xFF646464}))
            << (topDown ? "top-down" : "bottom-up");
    }
}

// The same at 16 bits: grey 51400 and 25700 (200 and 100 times 257), L on 0..65535. The optimum
// is u = 21819.07 of linear light. Steps count in 8-bit units, so the first ring moves from the
// ring's average, 38550 (150 * 257), by whole steps of 257: of those, 40092 (L = 21787.2) lies
// nearest, before 40349 (L = 22096.0).
TEST(FilterAlphaEdgesBestLinear, GivesTheHandWorkedOptimumAtSixteenBits) {
    LeastSquaresSettings converged{0.0f, 1000, 6, 1e-5};
    converged.Linear = true;
    const auto grey = [](uint64_t value, uint64_t alpha) {
        return value | value << 16 | value << 32 | alpha << 48;
    };
    std::vector<uint64_t> words = {grey(51400, 65535), 0, 0, grey(25700, 65535)};
    const ImageView<uint16_t> view{words.data(), 2, 2, 2};
    FilterAlphaEdgesMip(view, 0);
    SolveEdgeLeastSquares(view, converged);
    EXPECT_EQ(words, (std::vector<uint64_t>{grey(51400, 65535), grey(40092, 0), grey(40092, 0),
                                            grey(25700, 65535)}));
}

// Visible pixels and alpha never change, the pixels no sample sees keep the mip fill's colour,
// and the result is the same bits on every run and whichever way the channels are solved.
TEST(FilterAlphaEdgesBestLinear, KeepsVisiblePixelsAlphaAndUnseenPixels) {
    std::mt19937 random(20270103);
    const int32_t sizes[][2] = {{1, 1}, {1, 19}, {19, 1}, {5, 3}, {33, 17}, {70, 41}};
    for (const auto& size : sizes) {
        const int32_t width = size[0];
        const int32_t height = size[1];
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Words input(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t pick = random() % 10;
                uint32_t alpha = pick == 0 ? 255 : pick == 1 ? random() % 256 : 0;
                if (x < 20 && y < 20) {
                    alpha = 0;  // a corner no sample with alpha reaches, but at its border
                }
                input[static_cast<size_t>(y) * width + x] = alpha << 24 | (random() & 0xFFFFFF);
            }
        }
        auto mip = MakeWordImage(width, height, input);
        FilterAlphaEdgesMip(*mip, 0);
        const Words mipWords = WordsOf(*mip);
        auto linear = MakeWordImage(width, height, input, true);
        FilterAlphaEdgesBest(*linear, 0, FillLight::Linear);
        const Words result = WordsOf(*linear);
        auto again = MakeWordImage(width, height, input);
        FilterAlphaEdgesBest(*again, 0, FillLight::Linear);
        EXPECT_EQ(WordsOf(*again), result);
        LeastSquaresSettings settings = kLinearFillSettings;
        settings.ChannelsTogether = 1;
        auto alone = MakeWordImage(width, height, mipWords);
        SolveEdgeLeastSquares(*alone, settings);
        EXPECT_EQ(WordsOf(*alone), result);
        for (size_t i = 0; i < input.size(); ++i) {
            const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(width));
            const int32_t y = static_cast<int32_t>(i / static_cast<size_t>(width));
            EXPECT_EQ(result[i] >> 24, input[i] >> 24) << x << "," << y;
            if (input[i] >> 24) {
                EXPECT_EQ(result[i], input[i]) << x << "," << y;
            } else if (x < 15 && y < 15) {
                EXPECT_EQ(result[i], mipWords[i]) << x << "," << y;
            }
        }
    }
}

TEST(FilterAlphaEdgesBestLinear, AppliesTheThresholdFirst) {
    auto image = MakeWordImage(4, 1, {0x7F112233, 0x80405060, kClear, kClear});
    FilterAlphaEdgesBest(*image, 128, FillLight::Linear);
    const Words result = WordsOf(*image);
    EXPECT_EQ(result[0] >> 24, 0u);
    EXPECT_EQ(result[1], 0x80405060u);
    for (uint32_t word : {result[0], result[2], result[3]}) {
        EXPECT_EQ(word, 0x00405060u);  // one visible colour: every sample is met by it
    }
}

}  // namespace
