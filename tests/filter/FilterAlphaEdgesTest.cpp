/*
 * Checks the filter that first clears the alpha of pixels below a threshold and then recolours
 * transparent pixels from their visible neighbours or with a fill colour. Hand-worked small images
 * pin single rules, and other pixel formats and an image with no rows must come through unaltered.
 * Random images are then compared with a second, plain implementation in this same code, so a rule
 * changed in the filter has to be changed both there and in the table. Tables and random images
 * run with rows stored bottom-up and top-down and must give the same words either way.
 */
#include "filter/FilterAlphaEdges.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/GdiObjects.h"
#include "platform/TBitmap.h"
#include "support/WordImages.h"

namespace {

using testsupport::MakeWordImage;
using testsupport::Words;
using testsupport::WordsOf;

// Transparent words as they are written in the expectations below: the colour with alpha 0.
constexpr uint32_t kClear = 0x00000000;

// One filter call and the image it must give. Words are listed row by row from the top, width *
// height of them, with alpha in the top byte and then red, green and blue.
struct FilterCase {
    // Also becomes the test's name suffix, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    int32_t width;
    int32_t height;
    Words input;
    // Pixels with alpha below this become transparent; values under 2 change nothing, since alpha
    // 0 is transparent already.
    int32_t threshold;
    // When false, a transparent pixel that has a visible neighbour keeps its hidden colour; it
    // does not get the fill instead.
    bool average;
    // -1 means no fill. For other values only the low 24 bits are used, so white is 0x00FFFFFF and
    // does not clash with -1.
    int32_t fillColor;
    Words expected;
};

// GoogleTest finds this overload by argument lookup and prints the name in failures instead of
// dumping the struct.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class FilterRules : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterRules, GivesHandWorkedResult) {
    const FilterCase& c = GetParam();
    // The expected words are the same for both row orders, so a filter that mixed up the rows
    // above and below, or stepped the wrong way through memory, would fail in one of them.
    for (bool topDown : {false, true}) {
        auto image = MakeWordImage(c.width, c.height, c.input, topDown);
        FilterAlphaEdges(*image, c.threshold, c.average, c.fillColor);
        EXPECT_EQ(WordsOf(*image), c.expected) << (topDown ? "top-down" : "bottom-up");
    }
}

// Red 200 opaque, and blue 200 with the faintest visible alpha: both weigh the same.
constexpr uint32_t kRed = 0xFFC80000;
// Alpha 1 counts as visible in full because alpha does not weight the average: between kRed and
// this pixel, red and blue each come to (200 + 0) / 2 = 100, hence 0x00640064 in the table.
constexpr uint32_t kFaintBlue = 0x010000C8;
// Fill colour with 18 in its top byte: red 255, green 128, blue 0.
constexpr int32_t kFillWithTopByte = 0x12FF8000;

// A, B: visible; the centre has one visible direct neighbour (B) and four visible diagonals.
constexpr uint32_t kA = 0xFF0000C8;
// In the 3 x 3 case the centre must come out as pure green 200. Averaging all five visible
// neighbours would give green 200 / 5 = 40 and blue 800 / 5 = 160.
constexpr uint32_t kB = 0xFF00C800;

// clang-format off
const FilterCase kFilterCases[] = {
    // Average false and no fill leave the second step idle, so only the threshold shows.
    {"Threshold128ClearsAlpha127Only", 4, 1, {0x7F112233, 0x80112233, 0xFF112233, 0x00112233},
     128, false, -1, {0x00112233, 0x80112233, 0xFF112233, 0x00112233}},
    {"Threshold1ChangesNothing", 3, 1, {0x01112233, 0x00445566, 0x02778899},
     1, false, -1, {0x01112233, 0x00445566, 0x02778899}},
    {"Threshold0ChangesNothing", 2, 1, {0x01112233, 0x02778899},
     0, false, -1, {0x01112233, 0x02778899}},
    {"NegativeThresholdChangesNothing", 2, 1, {0x01112233, 0x02778899},
     -300, false, -1, {0x01112233, 0x02778899}},
    {"Threshold2ClearsAlpha1", 2, 1, {0x01112233, 0x02778899},
     2, false, -1, {0x00112233, 0x02778899}},
    {"Threshold255KeepsOnlyOpaque", 2, 1, {0xFE112233, 0xFF778899},
     255, false, -1, {0x00112233, 0xFF778899}},
    {"Threshold256ClearsEveryAlpha", 2, 1, {0xFE112233, 0xFF778899},
     256, false, -1, {0x00112233, 0x00778899}},
    {"HugeThresholdClearsEveryAlphaThenFills", 2, 1, {0xFE112233, 0xFF778899},
     INT32_MAX, true, 0x00123456, {0x00123456, 0x00123456}},
    // A pixel cleared by the threshold takes its visible neighbour's colour.
    {"ClearedPixelTakesPartInFill", 2, 1, {0x7F102030, 0x80405060},
     128, true, -1, {0x00405060, 0x80405060}},
    {"AverageDropsRemainder", 3, 1, {0xFFFF0000, 0x00000000, 0x0A0000FF},
     0, true, -1, {0xFFFF0000, 0x007F007F, 0x0A0000FF}},
    {"ThreeNeighboursDivideByThree", 3, 2,
     {0xFF0A0B0C, 0x00999999, 0xFF0A0B0D,
      0xFF0000FF, 0xFF0B0B0B, 0xFF000000},
     0, true, -1,
     {0xFF0A0B0C, 0x000A0B0C, 0xFF0A0B0D,
      0xFF0000FF, 0xFF0B0B0B, 0xFF000000}},
    {"DirectNeighbourOutweighsDiagonals", 3, 3,
     {kA,     kB,     kA,
      kClear, kClear, kClear,
      kA,     kClear, kA},
     0, true, -1,
     {kA,         kB,         kA,
      0x000000C8, 0x0000C800, 0x000000C8,
      kA,         0x000000C8, kA}},
    {"DiagonalsOnlyWithoutDirectNeighbours", 3, 3,
     {kRed,   kClear, kFaintBlue,
      kClear, kClear, kClear,
      kClear, kClear, kClear},
     0, true, kFillWithTopByte,
     {kRed,       0x00640064, kFaintBlue,
      0x00C80000, 0x00640064, 0x000000C8,
      0x00FF8000, 0x00FF8000, 0x00FF8000}},
    {"AverageFalseFillsOnlyIsolatedPixels", 3, 3,
     {kRed,   0x00010203, kFaintBlue,
      kClear, 0x00040506, kClear,
      kClear, kClear,     kClear},
     0, false, kFillWithTopByte,
     {kRed,       0x00010203, kFaintBlue,
      kClear,     0x00040506, kClear,
      0x00FF8000, 0x00FF8000, 0x00FF8000}},
    {"NoFillKeepsIsolatedColours", 3, 2,
     {kRed,   kClear,     0x00ABCDEF,
      kClear, 0x00123456, 0x00FEDCBA},
     0, true, -1,
     {kRed,       0x00C80000, 0x00ABCDEF,
      0x00C80000, 0x00C80000, 0x00FEDCBA}},
    {"CornerUsesItsOneDiagonal", 2, 2, {kClear, kClear, kClear, kB},
     0, true, -1, {0x0000C800, 0x0000C800, 0x0000C800, kB}},
    {"OpaqueImageUnchanged", 2, 2, {0xFF000001, 0x80000002, 0x01000003, 0xFF000004},
     0, true, 0x00FFFFFF, {0xFF000001, 0x80000002, 0x01000003, 0xFF000004}},
    {"TransparentSinglePixelTakesFill", 1, 1, {0x00ABCDEF},
     0, true, 0x00102030, {0x00102030}},
    {"TransparentSinglePixelWithoutFillKeepsColour", 1, 1, {0x00ABCDEF},
     0, true, -1, {0x00ABCDEF}},
    {"OneRowDoesNotReadPastItsEnds", 5, 1, {kClear, kB, kClear, kClear, kClear},
     0, true, 0x00010101, {0x0000C800, kB, 0x0000C800, 0x00010101, 0x00010101}},
    {"OneColumnDoesNotReadPastItsEnds", 1, 5, {kClear, kB, kClear, kClear, kClear},
     0, true, 0x00010101, {0x0000C800, kB, 0x0000C800, 0x00010101, 0x00010101}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(HandMade, FilterRules, testing::ValuesIn(kFilterCases),
                         [](const testing::TestParamInfo<FilterCase>& param) {
                             return std::string(param.param.name);
                         });

// Images that are not 32-bit words must not be touched at all, not even by the threshold.
TEST(FilterAlphaEdges, LeavesOtherPixelFormatsAlone) {
    struct OtherFormat {
        const char* name;
        uint16_t bitCount;
        uint32_t compression;
    };
    // The last entry has 32-bit pixels too, but describes its channels by masks; pixel size alone
    // must not make the filter accept an image.
    const OtherFormat formats[] = {{"24-bit", 24, BI_RGB},
                                   {"16-bit", 16, BI_RGB},
                                   {"8-bit", 8, BI_RGB},
                                   {"32-bit bit fields", 32, BI_BITFIELDS}};
    for (const OtherFormat& format : formats) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 4;
        info.bmiHeader.biHeight = 3;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = format.bitCount;
        info.bmiHeader.biCompression = format.compression;
        const uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
        std::memcpy(info.bmiColors, masks, sizeof(masks));
        void* bits = nullptr;
        TBitmap image;
        image.SetHandle(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        ASSERT_NE(bits, nullptr) << format.name;
        // Guards the test itself: if the bitmap were reported as pf32bit, the filter would be
        // right to change it and the comparison below would mean nothing.
        ASSERT_NE(image.PixelFormat(), TPixelFormat::pf32bit) << format.name;
        // 12, 8, 4 and 16 bytes for the four formats. All are multiples of 4, so rows have no
        // padding and every byte of a row can be compared.
        const int rowBytes = format.bitCount * 4 / 8;  // four pixels, a whole number of words
        std::vector<uint8_t> pattern;
        for (int32_t y = 0; y < 3; ++y) {
            uint8_t* row = image.ScanLine(y);
            for (int i = 0; i < rowBytes; ++i) {
                // The largest value is 2 * 37 + 15 * 11 = 239, so nothing wraps.
                row[i] = static_cast<uint8_t>(y * 37 + i * 11);  // mixed alpha-like bytes
            }
            pattern.insert(pattern.end(), row, row + rowBytes);
        }
        // Threshold 256 would clear every alpha and the fill would then recolour every pixel, so
        // if either step ran on these bytes it would show.
        FilterAlphaEdges(image, 256, true, 0x00FF00FF);
        std::vector<uint8_t> after;
        for (int32_t y = 0; y < 3; ++y) {
            after.insert(after.end(), image.ScanLine(y), image.ScanLine(y) + rowBytes);
        }
        EXPECT_EQ(after, pattern) << format.name;
    }
}

// Width 5 with no rows: threshold and fill are both asked for, but there is no pixel to visit, and
// the width must survive.
TEST(FilterAlphaEdges, EmptyImageIsLeftEmpty) {
    TBitmap image;
    image.SetPixelFormat(TPixelFormat::pf32bit);
    image.SetSize(5, 0);
    FilterAlphaEdges(image, 128, true, 0);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(image.Width(), 5);
}

// A direct transcription of the rules, computing every pixel from a copy of the image as it
// stood after the threshold: the filter in place must give the same words.
Words ReferenceFilter(int32_t width, int32_t height, Words words, int32_t threshold, bool average,
                      int32_t fillColor) {
    if (threshold >= 2) {
        for (uint32_t& w : words) {
            // Alpha 127 is cleared at threshold 128 and alpha 128 stays. Thresholds above 255
            // clear everything. Widening to 64 bits avoids comparing signed with unsigned.
            if (static_cast<int64_t>(w >> 24) < threshold) {
                w &= 0x00FFFFFF;
            }
        }
    }
    // Neighbours are read from this copy while results go to words. The filter can work in place
    // and still agree, because a recoloured pixel keeps alpha 0 and so never counts as a visible
    // neighbour.
    const Words before = words;
    // Outside the image this gives 0, which reads as a transparent pixel, so edge pixels need no
    // special case and divide only by the neighbours they have.
    auto at = [&](int32_t x, int32_t y) -> uint32_t {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return 0;
        }
        return before[static_cast<size_t>(y) * width + x];
    };
    const int direct[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    const int diagonal[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (at(x, y) >> 24) {
                continue;
            }
            uint32_t r = 0, g = 0, b = 0, n = 0;
            // Adds the visible pixels among four offsets to the running totals, without resetting
            // them.
            auto sum = [&](const int(*offsets)[2]) {
                for (int i = 0; i < 4; ++i) {
                    uint32_t w = at(x + offsets[i][0], y + offsets[i][1]);
                    if (w >> 24) {
                        r += (w >> 16) & 0xFF;
                        g += (w >> 8) & 0xFF;
                        b += w & 0xFF;
                        ++n;
                    }
                }
            };
            sum(direct);
            // Diagonals count only when no direct neighbour is visible. The totals are then still
            // zero, so the second call starts clean.
            if (n == 0) {
                sum(diagonal);
            }
            uint32_t& out = words[static_cast<size_t>(y) * width + x];
            if (n > 0) {
                if (average) {
                    // Each channel is divided separately and the remainder dropped. In
                    // ThreeNeighboursDivideByThree red is (10 + 10 + 11) / 3 = 10, green 33 / 3 =
                    // 11 and blue (12 + 13 + 11) / 3 = 12, giving 0x000A0B0C.
                    out = (r / n) << 16 | (g / n) << 8 | (b / n);
                }
            } else if (fillColor != -1) {
                // The mask keeps the pixel transparent even if the fill colour has a top byte:
                // 0x12FF8000 is stored as 0x00FF8000.
                out = static_cast<uint32_t>(fillColor) & 0x00FFFFFF;
            }
        }
    }
    return words;
}

TEST(FilterAlphaEdges, MatchesStraightforwardRecomputationOnRandomImages) {
    struct Size {
        int32_t width;
        int32_t height;
    };
    const Size sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 5}, {17, 9}, {64, 33}};
    struct Settings {
        int32_t threshold;
        bool average;
        int32_t fillColor;
    };
    // Between them these cover no threshold, a fill with a top byte to strip, fill without
    // averaging, a threshold that clears everything with no fill (hidden colours must stay), and
    // black as a fill, which must not be taken for "none".
    const Settings settings[] = {{0, true, -1},
                                 {128, true, 0x7F00FF00},
                                 {40, false, 0x123456},
                                 {300, true, -1},
                                 {2, true, 0}};
    // The fixed seed gives the same images on every run, so a failure can be repeated. Adding a
    // size or a setting shifts the images of the combinations after it.
    std::mt19937 random(20240611);
    for (const Size& size : sizes) {
        for (const Settings& s : settings) {
            for (bool topDown : {false, true}) {
                Words input(static_cast<size_t>(size.width) * size.height);
                for (uint32_t& w : input) {
                    // Transparent pixels get a random colour as well, so it shows whether a hidden
                    // colour was kept or replaced.
                    uint32_t colour = random() & 0x00FFFFFF;
                    // Mostly transparent or opaque, some faint: edges and isolated pixels both.
                    uint32_t pick = random() % 8;
                    // Half the pixels are transparent, a quarter opaque and a quarter of any
                    // alpha, 0 included.
                    uint32_t alpha = pick < 4 ? 0 : pick < 6 ? 255 : random() % 256;
                    w = alpha << 24 | colour;
                }
                auto image = MakeWordImage(size.width, size.height, input, topDown);
                FilterAlphaEdges(*image, s.threshold, s.average, s.fillColor);
                EXPECT_EQ(WordsOf(*image), ReferenceFilter(size.width, size.height, input,
                                                           s.threshold, s.average, s.fillColor))
                    << size.width << "x" << size.height << " threshold " << s.threshold
                    << (topDown ? " top-down" : " bottom-up");
            }
        }
    }
}

}  // namespace
