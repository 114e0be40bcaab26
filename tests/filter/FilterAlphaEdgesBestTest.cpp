#include "filter/FilterAlphaEdgesBest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "filter/EdgeLeastSquares.h"
#include "filter/FilterAlphaEdgesMip.h"
#include "platform/TBitmap.h"
#include "support/WordImages.h"

namespace {

using testsupport::MakeWordImage;
using testsupport::Words;
using testsupport::WordsOf;

constexpr uint32_t kClear = 0x00000000;

// Solved until nothing moves, without smoothness: the optimum of the problem itself.
constexpr LeastSquaresSettings kConverged{0.0f, 1000, 6, 1e-5};

struct BestCase {
    const char* name;
    int32_t width;
    int32_t height;
    Words input;
    Words expected;
};

void PrintTo(const BestCase& c, std::ostream* os) {
    *os << c.name;
}

class BestOptimum : public testing::TestWithParam<BestCase> {};

TEST_P(BestOptimum, GivesHandWorkedOptimum) {
    const BestCase& c = GetParam();
    for (bool topDown : {false, true}) {
        auto image = MakeWordImage(c.width, c.height, c.input, topDown);
        FilterAlphaEdgesMip(*image, 0);
        SolveEdgeLeastSquares(*image, kConverged);
        EXPECT_EQ(WordsOf(*image), c.expected) << (topDown ? "top-down" : "bottom-up");
    }
}

// Checkerboard of grey 200 and grey 100, both opaque, with two unknowns u and v. The full
// 2 x 2 footprint and the blocks of mip levels 1 to 4 (the whole image) ask for u + v = 300;
// the footprints clamped at the right and bottom edges hold u (or v) twice beside grey 100
// twice and ask for u = 100 (v = 100). Weights: the full footprint and the clamped ones cover
// half (0.5 each; the footprint of grey 100 alone covers 1), the bilinear total is 2.5, and
// each level's one block, covering half, weighs 2.5 too. With u = v by symmetry the error is
// (0.5 + 4 * 2.5) (2u - 300)^2 / 16 + 2 * 0.5 (u - 100)^2 / 4, least at
// u = (5.25 * 150 + 0.5 * 100) / 5.75 = 145.65, stored as 146 (the ring's average is 150).
constexpr uint32_t kGrey200 = 0xFFC8C8C8;
constexpr uint32_t kGrey100 = 0xFF646464;
constexpr uint32_t kGrey146 = 0x00929292;

// Three pixels in a row: black opaque, white at alpha 85, then u. The footprint of white and u
// (each counted twice, the image being one row high) asks for u = 255 with weight 1/6; the
// whole image, the one block of mip levels 2 to 4, asks for (255 + u) / 3 = 63.75 (the
// alpha-weighted mean), u = -63.75, with weight 5/6 at each level. The optimum,
// u = -22.2, lies below 0, so u is 0 (the ring gives white).
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kFaintWhite = 0x55FFFFFF;

// clang-format off
const BestCase kBestCases[] = {
    {"Checkerboard", 2, 2, {kGrey200, kClear, kClear, kGrey100},
     {kGrey200, kGrey146, kGrey146, kGrey100}},
    {"FaintNeighbourOutweighedRow", 3, 1, {kBlack, kFaintWhite, kClear},
     {kBlack, kFaintWhite, 0x00000000}},
    {"FaintNeighbourOutweighedColumn", 1, 3, {kBlack, kFaintWhite, kClear},
     {kBlack, kFaintWhite, 0x00000000}},
    // Every sample that sees the one visible pixel is met exactly by its colour, as the mip
    // fill's start already has it, so nothing moves.
    {"SingleVisiblePixel", 5, 3,
     {kClear, kClear, kClear,     kClear, 0x00123456,
      kClear, kClear, 0x0A102030, kClear, kClear,
      kClear, kClear, kClear,     kClear, kClear},
     {0x00102030, 0x00102030, 0x00102030, 0x00102030, 0x00102030,
      0x00102030, 0x00102030, 0x0A102030, 0x00102030, 0x00102030,
      0x00102030, 0x00102030, 0x00102030, 0x00102030, 0x00102030}},
    // A line of two colours meeting in the middle of a 1 x 8 column: every sample with alpha
    // can be met exactly (each block half red, half blue is their mean), so the start stays.
    {"LineOfTwoColours", 1, 8,
     {0xFFC80000, kClear, kClear, kClear, kClear, kClear, kClear, 0xFF0000C8},
     {0xFFC80000, 0x00C80000, 0x00C80000, 0x00C80000, 0x000000C8, 0x000000C8, 0x000000C8,
      0xFF0000C8}},
    {"NoVisiblePixelKeepsEveryColour", 3, 2,
     {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC, 0x00DDEEFF, 0x00010203},
     {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC, 0x00DDEEFF, 0x00010203}},
    {"OpaqueImageUnchanged", 2, 2, {0xFF000001, 0x80000002, 0x01000003, 0xFF000004},
     {0xFF000001, 0x80000002, 0x01000003, 0xFF000004}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(HandMade, BestOptimum, testing::ValuesIn(kBestCases),
                         [](const testing::TestParamInfo<BestCase>& param) {
                             return std::string(param.param.name);
                         });

// A random image with sparse visible pixels of every alpha: most transparent pixels lie away
// from them, in tiles of their own or shared.
Words RandomSprite(std::mt19937& random, size_t pixels) {
    Words words(pixels);
    for (uint32_t& w : words) {
        const uint32_t pick = random() % 12;
        const uint32_t alpha = pick == 0 ? 255 : pick == 1 ? random() % 256 : 0;
        w = alpha << 24 | (random() & 0x00FFFFFF);
    }
    return words;
}

struct Size {
    int32_t width;
    int32_t height;
};

std::string Describe(const Size& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Visible pixels and alpha never change, and a pixel no sample sees keeps the mip fill's
// colour; two runs, and the channels solved together or one at a time, give the same bits.
TEST(FilterAlphaEdgesBest, KeepsItsPromisesOnRandomImages) {
    const Size sizes[] = {{1, 1}, {1, 23}, {23, 1}, {3, 5}, {17, 16}, {40, 35}, {100, 67}};
    std::mt19937 random(20261216);
    for (const Size& size : sizes) {
        SCOPED_TRACE(Describe(size));
        const size_t n = static_cast<size_t>(size.width) * size.height;
        Words input = RandomSprite(random, n);
        // Clear a 16 x 16 block at the top left, away from any visible pixel but its border,
        // so some pixels are seen by no sample.
        for (int32_t y = 0; y < std::min(size.height, 20); ++y) {
            for (int32_t x = 0; x < std::min(size.width, 20); ++x) {
                input[static_cast<size_t>(y) * size.width + x] &= 0x00FFFFFF;
            }
        }
        auto mip = MakeWordImage(size.width, size.height, input);
        FilterAlphaEdgesMip(*mip, 0);
        const Words mipWords = WordsOf(*mip);
        auto best = MakeWordImage(size.width, size.height, input, true);
        FilterAlphaEdgesBest(*best, 0);
        const Words result = WordsOf(*best);
        auto again = MakeWordImage(size.width, size.height, input);
        FilterAlphaEdgesBest(*again, 0);
        EXPECT_EQ(WordsOf(*again), result);
        for (int together : {1, 3}) {
            LeastSquaresSettings settings = kConverged;
            settings.Rounds = 3;
            settings.ChannelsTogether = together;
            auto forced = MakeWordImage(size.width, size.height, mipWords);
            SolveEdgeLeastSquares(*forced, settings);
            auto other = MakeWordImage(size.width, size.height, mipWords);
            settings.ChannelsTogether = 4 - together;
            SolveEdgeLeastSquares(*other, settings);
            EXPECT_EQ(WordsOf(*forced), WordsOf(*other)) << together;
        }
        for (int32_t y = 0; y < size.height; ++y) {
            for (int32_t x = 0; x < size.width; ++x) {
                const size_t i = static_cast<size_t>(y) * size.width + x;
                SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
                EXPECT_EQ(result[i] >> 24, input[i] >> 24);
                if (input[i] >> 24) {
                    EXPECT_EQ(result[i], input[i]);
                } else if (x < 15 && y < 15) {
                    EXPECT_EQ(result[i], mipWords[i]);  // no sample with alpha sees it
                }
            }
        }
    }
}

TEST(FilterAlphaEdgesBest, AppliesTheThresholdFirst) {
    auto image = MakeWordImage(4, 1, {0x7F112233, 0x80405060, kClear, kClear});
    FilterAlphaEdgesBest(*image, 128);
    const Words result = WordsOf(*image);
    EXPECT_EQ(result[0] >> 24, 0u);
    EXPECT_EQ(result[1], 0x80405060u);
    for (uint32_t word : {result[0], result[2], result[3]}) {
        EXPECT_EQ(word, 0x00405060u);  // one visible colour: every sample is met by it
    }
}

TEST(FilterAlphaEdgesBest, LeavesOtherFormatsAlone) {
    TBitmap rgb;
    rgb.SetPixelFormat(TPixelFormat::pf24bit);
    rgb.SetSize(4, 2);
    for (int32_t y = 0; y < 2; ++y) {
        for (int i = 0; i < 12; ++i) {
            rgb.ScanLine(y)[i] = static_cast<uint8_t>(y * 41 + i * 13);
        }
    }
    FilterAlphaEdgesBest(rgb, 256);
    for (int32_t y = 0; y < 2; ++y) {
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(rgb.ScanLine(y)[i], static_cast<uint8_t>(y * 41 + i * 13));
        }
    }
}

}  // namespace
