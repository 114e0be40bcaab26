/*
 * Checks a fill that recolours transparent pixels no measured sample shows, reusing words the
 * picture already holds under alpha 0. One suite runs a real edge mode on generated sprites, keeps
 * a copy of its result, fills that result and compares the two through a seen map worked out here
 * from alpha alone. The mode has to run first, because its output is the baseline that seen pixels
 * must still match after the fill. The other suite compares small hand-made pictures with exact
 * expected words.
 */
#include "filter/FillUnseen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/ImageView.h"
#include "filter/FilterAlphaEdges.h"
#include "filter/FilterAlphaEdgesBest.h"
#include "filter/FilterAlphaEdgesMip.h"
#include "platform/TBitmap.h"
#include "support/WordImages.h"

namespace {

using testsupport::MakeWordImage;
using testsupport::Words;
using testsupport::WordsOf;

constexpr uint32_t kClear = 0x00000000;
constexpr uint32_t kRed = 0xFFC80000;
constexpr uint32_t kHidden = 0x00102030;  // a colour under alpha 0, as a file may hold it

bool Visible(uint32_t word) {
    return (word >> 24) != 0;
}

// The pixels some measured sample with alpha covers, found sample by sample as the halo
// measure defines the samples: every clamped bilinear 2 x 2 footprint, and with mipLevels the
// aligned blocks of mip levels 1 to 4, cut short at the edges.
std::vector<bool> SeenBySamples(const Words& words, int32_t width, int32_t height, bool mipLevels) {
    std::vector<bool> seen(words.size(), false);
    // Both corners are inclusive. One visible pixel is enough to mark the whole area, because the
    // sample then mixes in the colour of its transparent pixels too. In an 8 x 3 image whose only
    // visible pixel is (4, 0), the footprints starting at x 3 and 4 mark columns 3 to 5 of rows 0
    // and 1, and nothing in row 2.
    auto markIfVisible = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        bool any = false;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                any = any || Visible(words[y * width + x]);
        if (!any)
            return;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                seen[y * width + x] = true;
    };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            markIfVisible(x, y, std::min(x + 1, width - 1), std::min(y + 1, height - 1));
    // Block sides 2, 4, 8 and 16 stand for levels 1 to 4; with mipLevels false the loop body never
    // runs. At width 97 the last block of side 16 starts at 96 and ends at min(112, 97) - 1 = 96,
    // a single column.
    for (int32_t side = 2; mipLevels && side <= 16; side *= 2)
        for (int32_t y = 0; y < height; y += side)
            for (int32_t x = 0; x < width; x += side)
                markIfVisible(x, y, std::min(x + side, width) - 1, std::min(y + side, height) - 1);
    return seen;
}

// Scattered sprites of varying alpha on a hidden colour, with empty bands wider than a mip
// level 4 block, so that every mode leaves pixels no sample sees.
Words MakeSprites(int32_t width, int32_t height) {
    std::mt19937 random(7);
    Words words(static_cast<size_t>(width) * height, kHidden);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Columns 0-8, 40-48 and 80-88 hold sprites, so the aligned block of columns 16-31
            // stays empty from top to bottom. The lone pixel at (63, 70) tests a sample area
            // around one isolated pixel.
            const bool inside = (x % 40 < 9 && y % 37 < 11) || (x == 63 && y == 70);
            // About one sprite pixel in five stays hidden, which puts transparent holes inside the
            // sprites. Those written get alpha 1 to 255, never 0, so they do count as visible.
            if (inside && random() % 5 != 0) {
                words[y * width + x] = (1 + random() % 255) << 24 | (random() & 0xFFFFFF);
            }
        }
    }
    return words;
}

struct ModeCase {
    const char* name;
    void (*run)(TBitmap&);
    void (*run16)(const ImageView<uint16_t>&);
    // Must match the samples the mode itself weighs, as it selects both the fill's notion of seen
    // and the map the test checks against.
    SeenScales scales;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

template <typename Word>
uint64_t AlphaOfWord(Word word) {
    // Leaves just the top channel: 8 bits of a 32-bit word, 16 bits of a 64-bit one.
    return static_cast<uint64_t>(word) >> (sizeof(Word) == 4 ? 24 : 48);
}

// What every sample shows stays what the mode chose; only unseen pixels change, never to a
// colour that was not already under alpha 0. seen comes from the alpha alone.
template <typename Word>
void ExpectOnlyUnseenChanged(const std::vector<Word>& chosen, const std::vector<Word>& cheap,
                             const std::vector<bool>& seen) {
    // Collected from the picture before the fill, so a colour the fill made up cannot count as
    // already hidden.
    std::set<Word> hiddenBefore;
    for (Word word : chosen)
        if (AlphaOfWord(word) == 0)
            hiddenBefore.insert(word);
    size_t changed = 0;
    for (size_t i = 0; i < chosen.size(); ++i) {
        ASSERT_EQ(AlphaOfWord(cheap[i]), AlphaOfWord(chosen[i])) << "alpha at " << i;
        // A visible pixel is always in its own footprint and so already seen; the alpha test
        // states the rule directly as well.
        if (seen[i] || AlphaOfWord(chosen[i]) != 0) {
            ASSERT_EQ(cheap[i], chosen[i]) << "seen pixel " << i;
        } else if (cheap[i] != chosen[i]) {
            ++changed;
            EXPECT_TRUE(hiddenBefore.count(cheap[i])) << "new colour at " << i;
        }
    }
    // Without this the test could pass on a fill that does nothing.
    EXPECT_GT(changed, 100u) << "the fixture leaves nothing to fill";
}

// Both sizes are odd, so the last block in each direction is cut short at every mip level.
constexpr int32_t kWidth = 97;
constexpr int32_t kHeight = 83;

class FillUnseenKeepsSeen : public testing::TestWithParam<ModeCase> {};

TEST_P(FillUnseenKeepsSeen, ChangesOnlyPixelsNoSampleSees) {
    const ModeCase& c = GetParam();
    const Words input = MakeSprites(kWidth, kHeight);
    for (bool topDown : {false, true}) {
        auto plain = MakeWordImage(kWidth, kHeight, input, topDown);
        c.run(*plain);
        const Words chosen = WordsOf(*plain);
        // The fill gets a fresh image built from the mode's output, so the words in chosen stay
        // untouched for the comparison.
        auto filled = MakeWordImage(kWidth, kHeight, chosen, topDown);
        FillUnseenCheaply(*filled, c.scales);
        const std::vector<bool> seen =
            SeenBySamples(chosen, kWidth, kHeight, c.scales == SeenScales::MipLevels);
        ExpectOnlyUnseenChanged(chosen, WordsOf(*filled), seen);
    }
}

// The same at 16 bits per sample: each sample of the fixture taken times 257.
TEST_P(FillUnseenKeepsSeen, ChangesOnlyPixelsNoSampleSeesAtSixteenBits) {
    const ModeCase& c = GetParam();
    const Words input = MakeSprites(kWidth, kHeight);
    std::vector<uint64_t> words;
    for (uint32_t word : input) {
        uint64_t wide = 0;
        // Times 257 repeats the byte in both halves: 0xAB becomes 0xABAB, 255 becomes 65535 and 0
        // stays 0. Alpha is therefore zero at 16 bits exactly where it is at 8.
        for (int channel = 0; channel < 4; ++channel)
            wide |= uint64_t{((word >> (8 * channel)) & 0xFF) * 257u} << (16 * channel);
        words.push_back(wide);
    }
    const ImageView<uint16_t> view{words.data(), kWidth, kWidth, kHeight};
    c.run16(view);
    // The view works directly on words, so this copy has to be taken after the mode and before the
    // fill.
    const std::vector<uint64_t> chosen = words;
    FillUnseenCheaply(view, c.scales);
    // The 8-bit input can serve for the map, since only zero or non-zero alpha matters and
    // widening keeps that.
    const std::vector<bool> seen =
        SeenBySamples(input, kWidth, kHeight, c.scales == SeenScales::MipLevels);
    ExpectOnlyUnseenChanged(chosen, words, seen);
}

const ModeCase kModeCases[] = {
    {"Ring", [](TBitmap& image) { FilterAlphaEdges(image, 0, true, -1); },
     [](const ImageView<uint16_t>& image) { FilterAlphaEdges(image, 0, true, -1); },
     SeenScales::FullSize},
    {"Mip", [](TBitmap& image) { FilterAlphaEdgesMip(image, 0); },
     [](const ImageView<uint16_t>& image) { FilterAlphaEdgesMip(image, 0); },
     SeenScales::MipLevels},
    {"Best", [](TBitmap& image) { FilterAlphaEdgesBest(image, 0); },
     [](const ImageView<uint16_t>& image) { FilterAlphaEdgesBest(image, 0); },
     SeenScales::MipLevels},
};

INSTANTIATE_TEST_SUITE_P(Modes, FillUnseenKeepsSeen, testing::ValuesIn(kModeCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Five distinct colours under alpha 0, so an expected word shows which pixel a run was filled
// from.
constexpr uint32_t kA = 0x00A00000;
constexpr uint32_t kB = 0x0000B000;
constexpr uint32_t kC = 0x000000C0;
constexpr uint32_t kD = 0x00D0D000;
constexpr uint32_t kE = 0x00E000E0;

struct FillCase {
    const char* name;
    int32_t width;
    // Decides where a run begins. In the 20-pixel row with only pixel 0 visible, MipLevels sees
    // the block 0-15, so 16-19 take kB from pixel 15; FullSize sees pixels 0 and 1, so everything
    // after takes kA from pixel 1.
    SeenScales scales;
    Words input;
    Words expected;
};

void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.name;
}

// clang-format off
const FillCase kFillCases[] = {
    {"RunsTakeTheSeenPixelBeforeThemOrAfterAtTheRowsStart", 8, SeenScales::FullSize,
     {kHidden, kHidden, kHidden, kA,      kRed,    kB,      kHidden, kHidden,
      kHidden, kHidden, kHidden, kC,      kD,      kE,      kHidden, kHidden,
      kHidden, kHidden, kHidden, kHidden, kHidden, kHidden, kHidden, kHidden},
     // the blank row takes the first seen transparent word, as no pixel holds black
     {kA,      kA,      kA,      kA,      kRed,    kB,      kB,      kB,
      kC,      kC,      kC,      kC,      kD,      kE,      kE,      kE,
      kA,      kA,      kA,      kA,      kA,      kA,      kA,      kA}},
    {"BlankRowsTakeBlackWhereThePictureHoldsIt", 6, SeenScales::FullSize,
     {kHidden, kHidden, kHidden, kHidden, kHidden, kHidden,
      kHidden, kHidden, kA,      kB,      kC,      kHidden,
      kHidden, kHidden, kD,      kRed,    kE,      kClear,
      kHidden, kHidden, kC,      kB,      kA,      kHidden},
     {kClear,  kClear,  kClear,  kClear,  kClear,  kClear,
      kA,      kA,      kA,      kB,      kC,      kC,
      kD,      kD,      kD,      kRed,    kE,      kE,
      kC,      kC,      kC,      kB,      kA,      kA}},
    {"ARunBetweenSeenPixelsTakesTheOneBeforeIt", 7, SeenScales::FullSize,
     {kRed, kA, kHidden, kHidden, kHidden, kB, kRed},
     {kRed, kA, kA,      kA,      kA,      kB, kRed}},
    {"MipLevelsSeeTheWholeBlockOfAVisiblePixel", 20, SeenScales::MipLevels,
     {kRed, kA, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kHidden, kHidden, kHidden, kHidden},
     {kRed, kA, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB,      kB,      kB,      kB}},
    {"FullSizeSeesTheRingOnly", 20, SeenScales::FullSize,
     {kRed, kA, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kHidden, kHidden, kHidden, kHidden},
     {kRed, kA, kA, kA, kA, kA, kA, kA, kA, kA, kA, kA, kA, kA, kA, kA, kA,      kA,      kA,      kA}},
    {"NothingVisibleTakesTheFirstWord", 3, SeenScales::MipLevels,
     {kA, kB, kC,
      kD, kE, kHidden},
     {kA, kA, kA,
      kA, kA, kA}},
};
// clang-format on

class FillUnseenRuns : public testing::TestWithParam<FillCase> {};

// Each case filled twice: a second fill changes nothing, so a fixed file stays clean.
TEST_P(FillUnseenRuns, FillsRunsAndBlankRowsWithWordsAlreadyHidden) {
    const FillCase& c = GetParam();
    // The input length must be a multiple of the width: 24 words at width 8 give 3 rows.
    const int32_t height = static_cast<int32_t>(c.input.size()) / c.width;
    for (bool topDown : {false, true}) {
        auto image = MakeWordImage(c.width, height, c.input, topDown);
        FillUnseenCheaply(*image, c.scales);
        EXPECT_EQ(WordsOf(*image), c.expected) << "top-down " << topDown;
        // In the black case the first fill overwrites the original kClear with kE, yet the blank
        // top row now holds black itself, so the expected picture stays the same.
        FillUnseenCheaply(*image, c.scales);
        EXPECT_EQ(WordsOf(*image), c.expected) << "again, top-down " << topDown;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FillUnseenRuns, testing::ValuesIn(kFillCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Neither a bitmap without pixels nor a 24-bit one, which has no alpha channel, offers anything to
// fill; both calls must simply return.
TEST(FillUnseen, LeavesOtherFormatsAndEmptyImagesAlone) {
    TBitmap empty;
    FillUnseenCheaply(empty, SeenScales::MipLevels);
    TBitmap rgb;
    rgb.SetPixelFormat(TPixelFormat::pf24bit);
    rgb.SetSize(3, 3);
    FillUnseenCheaply(rgb, SeenScales::FullSize);
    EXPECT_EQ(rgb.Width(), 3);
}

}  // namespace
