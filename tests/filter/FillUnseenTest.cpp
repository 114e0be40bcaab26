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
constexpr uint32_t kRing = 0x00C80000;    // the ring's average of one red neighbour

bool Visible(uint32_t word) {
    return (word >> 24) != 0;
}

// The pixels some measured sample with alpha covers, found sample by sample as the halo
// measure defines the samples: every clamped bilinear 2 x 2 footprint, and with mipLevels the
// aligned blocks of mip levels 1 to 4, cut short at the edges.
std::vector<bool> SeenBySamples(const Words& words, int32_t width, int32_t height, bool mipLevels) {
    std::vector<bool> seen(words.size(), false);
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
            const bool inside = (x % 40 < 9 && y % 37 < 11) || (x == 63 && y == 70);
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
    SeenScales scales;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

template <typename Word>
uint64_t AlphaOfWord(Word word) {
    return static_cast<uint64_t>(word) >> (sizeof(Word) == 4 ? 24 : 48);
}

// What every sample shows stays what the mode chose; only unseen pixels change, never to a
// colour that was not already under alpha 0. seen comes from the alpha alone.
template <typename Word>
void ExpectOnlyUnseenChanged(const std::vector<Word>& chosen, const std::vector<Word>& cheap,
                             const std::vector<bool>& seen) {
    std::set<Word> hiddenBefore;
    for (Word word : chosen)
        if (AlphaOfWord(word) == 0)
            hiddenBefore.insert(word);
    size_t changed = 0;
    for (size_t i = 0; i < chosen.size(); ++i) {
        ASSERT_EQ(AlphaOfWord(cheap[i]), AlphaOfWord(chosen[i])) << "alpha at " << i;
        if (seen[i] || AlphaOfWord(chosen[i]) != 0) {
            ASSERT_EQ(cheap[i], chosen[i]) << "seen pixel " << i;
        } else if (cheap[i] != chosen[i]) {
            ++changed;
            EXPECT_TRUE(hiddenBefore.count(cheap[i])) << "new colour at " << i;
        }
    }
    EXPECT_GT(changed, 100u) << "the fixture leaves nothing to fill";
}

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
        for (int channel = 0; channel < 4; ++channel)
            wide |= uint64_t{((word >> (8 * channel)) & 0xFF) * 257u} << (16 * channel);
        words.push_back(wide);
    }
    const ImageView<uint16_t> view{words.data(), kWidth, kWidth, kHeight};
    c.run16(view);
    const std::vector<uint64_t> chosen = words;
    FillUnseenCheaply(view, c.scales);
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

// Unseen pixels copy the transparent pixel to their left, so the ring's colour runs along the
// rows; a row that starts unseen copies the pixel above. In the second image the pixel after
// a transparent seen one copies it, black included.
TEST(FillUnseen, CopiesLeftThenAboveElseKeeps) {
    // clang-format off
    const Words input = {
        kRed,   kRing,   kHidden, kHidden, kHidden,
        kRing,  kRing,   kHidden, kHidden, kHidden,
        kHidden, kHidden, kHidden, kHidden, kHidden,
        kHidden, kHidden, kHidden, kHidden, kHidden,
    };
    const Words expected = {
        kRed,   kRing,   kRing,   kRing,   kRing,
        kRing,  kRing,   kRing,   kRing,   kRing,
        kRing,  kRing,   kRing,   kRing,   kRing,
        kRing,  kRing,   kRing,   kRing,   kRing,
    };
    const Words keeps = {
        kRed,   kRed,    kClear,  kHidden, kHidden,
        kRing,  kRing,   kRing,   kHidden, kHidden,
        kHidden, kClear, kHidden, kHidden, kHidden,
    };
    const Words keepsExpected = {
        kRed,   kRed,    kClear,  kClear,  kClear,
        kRing,  kRing,   kRing,   kRing,   kRing,
        kRing,  kRing,   kRing,   kRing,   kRing,
    };
    // clang-format on
    auto image = MakeWordImage(5, 4, input);
    FillUnseenCheaply(*image, SeenScales::FullSize);
    EXPECT_EQ(WordsOf(*image), expected);

    auto mip = MakeWordImage(5, 4, input);
    FillUnseenCheaply(*mip, SeenScales::MipLevels);
    EXPECT_EQ(WordsOf(*mip), input) << "one 16 x 16 block holds everything";

    auto second = MakeWordImage(5, 3, keeps);
    FillUnseenCheaply(*second, SeenScales::FullSize);
    EXPECT_EQ(WordsOf(*second), keepsExpected);
}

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
