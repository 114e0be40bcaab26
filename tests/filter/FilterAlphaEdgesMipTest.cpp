#include "filter/FilterAlphaEdgesMip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filter/FilterAlphaEdges.h"
#include "platform/GdiObjects.h"
#include "platform/TBitmap.h"
#include "support/WordImages.h"

namespace {

using testsupport::MakeWordImage;
using testsupport::Words;
using testsupport::WordsOf;

constexpr uint32_t kClear = 0x00000000;
constexpr uint32_t kRed = 0xFFC80000;   // red 200, opaque
constexpr uint32_t kBlue = 0xFF0000C8;  // blue 200, opaque

struct MipCase {
    const char* name;
    int32_t width;
    int32_t height;
    Words input;
    int32_t threshold;
    Words expected;
};

void PrintTo(const MipCase& c, std::ostream* os) {
    *os << c.name;
}

class MipRules : public testing::TestWithParam<MipCase> {};

TEST_P(MipRules, GivesHandWorkedResult) {
    const MipCase& c = GetParam();
    for (bool topDown : {false, true}) {
        auto image = MakeWordImage(c.width, c.height, c.input, topDown);
        FilterAlphaEdgesMip(*image, c.threshold);
        EXPECT_EQ(WordsOf(*image), c.expected) << (topDown ? "top-down" : "bottom-up");
    }
}

// Pixels 0 and 1 are visible: blue 200 opaque, red 255 at alpha 85. Pixel 2 touches pixel 1
// only and keeps the ring's plain average, red. Pixel 3 and the pixels of the empty texel
// 4-7 take the alpha-weighted colour of pixels 0-3 and 0-7: red 255 * 85 / 340 = 63.75 -> 64,
// blue 200 * 255 / 340 = 150.
constexpr uint32_t kFaintRed = 0x55FF0000;
constexpr uint32_t kWeighted = 0x00400096;

// clang-format off
const MipCase kMipCases[] = {
    {"AlphaWeightsThePyramidButNotTheRing", 8, 1,
     {kBlue, kFaintRed, kClear, kClear, kClear, kClear, kClear, kClear}, 0,
     {kBlue, kFaintRed, 0x00FF0000, kWeighted, kWeighted, kWeighted, kWeighted, kWeighted}},
    // Row of 16: the empty texels 4-7 and 8-11 take the colour of the 8-pixel texel they lie
    // in, 12-13 that of their own 4-pixel texel; 1 and 14 are ring pixels.
    {"FarPixelsTakeTheColourOfTheirScale", 16, 1,
     {kRed, kClear, kClear, kClear, kClear, kClear, kClear, kClear,
      kClear, kClear, kClear, kClear, kClear, kClear, kClear, kBlue}, 0,
     {kRed, 0x00C80000, 0x00C80000, 0x00C80000, 0x00C80000, 0x00C80000, 0x00C80000,
      0x00C80000, 0x000000C8, 0x000000C8, 0x000000C8, 0x000000C8, 0x000000C8, 0x000000C8,
      0x000000C8, kBlue}},
    {"OneColumn", 1, 9,
     {kRed, kClear, kClear, kClear, kClear, kClear, kClear, kClear, kBlue}, 0,
     {kRed, 0x00C80000, 0x00C80000, 0x00C80000, 0x00C80000, 0x00C80000, 0x00C80000,
      0x000000C8, kBlue}},
    {"SingleVisiblePixelColoursEverything", 5, 3,
     {kClear, kClear, kClear,     kClear, 0x00123456,
      kClear, kClear, 0x0A102030, kClear, kClear,
      kClear, kClear, kClear,     kClear, kClear}, 0,
     {0x00102030, 0x00102030, 0x00102030, 0x00102030, 0x00102030,
      0x00102030, 0x00102030, 0x0A102030, 0x00102030, 0x00102030,
      0x00102030, 0x00102030, 0x00102030, 0x00102030, 0x00102030}},
    // Texels of an odd size: 7 x 5 gives 2 x 2 texels of 4 x 4 pixels, the right and bottom
    // ones cut short. The bottom-right one (4-6, 4) holds the blue pixel and gives pixel (4, 4)
    // blue; the two others are empty and take the colour of the whole image, (red 200 +
    // blue 200) / 2.
    {"OddSizeCutsTheLastTexels", 7, 5,
     {kRed,   kClear, kClear, kClear, kClear, kClear, kClear,
      kClear, kClear, kClear, kClear, kClear, kClear, kClear,
      kClear, kClear, kClear, kClear, kClear, kClear, kClear,
      kClear, kClear, kClear, kClear, kClear, kClear, kClear,
      kClear, kClear, kClear, kClear, kClear, kClear, kBlue}, 0,
     {kRed,       0x00C80000, 0x00C80000, 0x00C80000, 0x00640064, 0x00640064, 0x00640064,
      0x00C80000, 0x00C80000, 0x00C80000, 0x00C80000, 0x00640064, 0x00640064, 0x00640064,
      0x00C80000, 0x00C80000, 0x00C80000, 0x00C80000, 0x00640064, 0x00640064, 0x00640064,
      0x00C80000, 0x00C80000, 0x00C80000, 0x00C80000, 0x00640064, 0x000000C8, 0x000000C8,
      0x00640064, 0x00640064, 0x00640064, 0x00640064, 0x000000C8, 0x000000C8, kBlue}},
    {"NoVisiblePixelKeepsEveryColour", 3, 2,
     {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC, 0x00DDEEFF, 0x00010203}, 0,
     {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC, 0x00DDEEFF, 0x00010203}},
    {"ThresholdClearsAlphaAsTheRingModeDoes", 4, 1,
     {0x7F112233, 0x80405060, kClear, kClear}, 128,
     {0x00405060, 0x80405060, 0x00405060, 0x00405060}},
    {"ThresholdClearingEveryPixelKeepsColours", 2, 1, {0xFE112233, 0xFF778899}, 256,
     {0x00112233, 0x00778899}},
    {"OpaqueImageUnchanged", 2, 2, {0xFF000001, 0x80000002, 0x01000003, 0xFF000004}, 0,
     {0xFF000001, 0x80000002, 0x01000003, 0xFF000004}},
    {"TransparentSinglePixelKeepsColour", 1, 1, {0x00ABCDEF}, 0, {0x00ABCDEF}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(HandMade, MipRules, testing::ValuesIn(kMipCases),
                         [](const testing::TestParamInfo<MipCase>& param) {
                             return std::string(param.param.name);
                         });

Words Thresholded(Words words, int32_t threshold) {
    for (uint32_t& w : words) {
        if (threshold >= 2 && static_cast<int64_t>(w >> 24) < threshold) {
            w &= 0x00FFFFFF;
        }
    }
    return words;
}

bool TouchesVisible(const Words& words, int32_t width, int32_t height, int32_t x, int32_t y) {
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
                (words[static_cast<size_t>(ny) * width + nx] >> 24) != 0) {
                return true;
            }
        }
    }
    return false;
}

// Random images of every awkward shape: what the mode promises must hold for each of them.
TEST(FilterAlphaEdgesMip, KeepsItsPromisesOnRandomImages) {
    struct Size {
        int32_t width;
        int32_t height;
    };
    const Size sizes[] = {{1, 1}, {1, 7},  {7, 1},  {2, 2},   {3, 5},
                          {5, 3}, {9, 17}, {33, 4}, {64, 31}, {100, 67}};
    std::mt19937 random(20261215);
    for (const Size& size : sizes) {
        for (int32_t threshold : {0, 100}) {
            for (bool topDown : {false, true}) {
                const size_t n = static_cast<size_t>(size.width) * size.height;
                // Sparse visible pixels, so that most transparent ones lie away from the ring.
                Words input(n);
                for (uint32_t& w : input) {
                    const uint32_t pick = random() % 16;
                    const uint32_t alpha = pick == 0 ? 255 : pick == 1 ? random() % 256 : 0;
                    w = alpha << 24 | (random() & 0x00FFFFFF);
                }
                const Words after = Thresholded(input, threshold);
                // The same image with other colours under the pixels the threshold leaves
                // transparent.
                Words hiddenOther = input;
                for (size_t i = 0; i < n; ++i) {
                    if ((after[i] >> 24) == 0) {
                        hiddenOther[i] ^= 0x00FFFFFF;
                    }
                }
                auto image = MakeWordImage(size.width, size.height, input, topDown);
                FilterAlphaEdgesMip(*image, threshold);
                const Words result = WordsOf(*image);
                auto other = MakeWordImage(size.width, size.height, hiddenOther, topDown);
                FilterAlphaEdgesMip(*other, threshold);
                auto ring = MakeWordImage(size.width, size.height, input, topDown);
                FilterAlphaEdges(*ring, threshold, true, -1);
                const Words ringResult = WordsOf(*ring);

                const bool anyVisible =
                    std::any_of(after.begin(), after.end(), [](uint32_t w) { return w >> 24; });
                std::string where = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                    " threshold " + std::to_string(threshold) +
                                    (topDown ? " top-down" : "");
                if (!anyVisible) {
                    EXPECT_EQ(result, after) << where;
                    continue;
                }
                // Every transparent pixel was given a colour: what was hidden there is gone.
                EXPECT_EQ(WordsOf(*other), result) << where;
                for (int32_t y = 0; y < size.height; ++y) {
                    for (int32_t x = 0; x < size.width; ++x) {
                        const size_t i = static_cast<size_t>(y) * size.width + x;
                        SCOPED_TRACE(where + " at " + std::to_string(x) + "," + std::to_string(y));
                        // Alpha is the thresholded alpha; visible pixels keep their colour.
                        EXPECT_EQ(result[i] >> 24, after[i] >> 24);
                        if (after[i] >> 24) {
                            EXPECT_EQ(result[i], after[i]);
                        } else if (TouchesVisible(after, size.width, size.height, x, y)) {
                            EXPECT_EQ(result[i], ringResult[i]);
                        }
                    }
                }
            }
        }
    }
}

// A filled colour is a weighted mean of visible colours, so each channel lies between the
// smallest and largest value of that channel among the visible pixels.
TEST(FilterAlphaEdgesMip, FillsWithinTheRangeOfVisibleColours) {
    std::mt19937 random(7);
    const int32_t width = 40, height = 24;
    Words input(static_cast<size_t>(width) * height, kClear);
    uint32_t low = 0xFF, high = 0;  // green only varies
    for (int i = 0; i < 12; ++i) {
        const uint32_t green = 60 + random() % 120;
        low = std::min(low, green);
        high = std::max(high, green);
        input[random() % input.size()] = (1 + random() % 255) << 24 | 0x400000 | green << 8 | 0x20;
    }
    auto image = MakeWordImage(width, height, input);
    FilterAlphaEdgesMip(*image, 0);
    for (uint32_t w : WordsOf(*image)) {
        EXPECT_EQ(w & 0xFF00FF, 0x400020u);
        EXPECT_GE((w >> 8) & 0xFF, low);
        EXPECT_LE((w >> 8) & 0xFF, high);
    }
}

TEST(FilterAlphaEdgesMip, LeavesOtherFormatsAndEmptyImagesAlone) {
    TBitmap rgb;
    rgb.SetPixelFormat(TPixelFormat::pf24bit);
    rgb.SetSize(4, 2);
    for (int32_t y = 0; y < 2; ++y) {
        for (int i = 0; i < 12; ++i) {
            rgb.ScanLine(y)[i] = static_cast<uint8_t>(y * 41 + i * 13);
        }
    }
    FilterAlphaEdgesMip(rgb, 256);
    for (int32_t y = 0; y < 2; ++y) {
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(rgb.ScanLine(y)[i], static_cast<uint8_t>(y * 41 + i * 13));
        }
    }
    TBitmap empty;
    empty.SetPixelFormat(TPixelFormat::pf32bit);
    empty.SetSize(0, 3);
    FilterAlphaEdgesMip(empty, 128);
    EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
