// The edge filters on 16-bit samples: hand-worked ring cases (the threshold and the fill colour
// count in 8-bit steps of 257), and every mode on a sprite whose samples are 257 times those of
// an 8-bit one, which must come out as the 8-bit result widened, up to the rounding of the
// finer samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ImageView.h"
#include "filter/FilterAlphaEdges.h"
#include "filter/FilterAlphaEdgesBest.h"
#include "filter/FilterAlphaEdgesMip.h"
#include "platform/BitmapView.h"
#include "support/WordImages.h"

namespace {

using Wide = std::vector<uint64_t>;

constexpr uint64_t Pixel(uint64_t alpha, uint64_t red, uint64_t green, uint64_t blue) {
    return alpha << 48 | red << 32 | green << 16 | blue;
}

ImageView<uint16_t> ViewOf(Wide& words, int32_t width) {
    return {words.data(), width, width, static_cast<int32_t>(words.size()) / width};
}

struct RingCase {
    const char* name;
    int32_t width;
    Wide input;
    int32_t threshold;
    bool average;
    int32_t fill;
    Wide expected;
};

void PrintTo(const RingCase& c, std::ostream* os) {
    *os << c.name;
}

std::string RingCaseName(const testing::TestParamInfo<RingCase>& info) {
    return info.param.name;
}

class WideRing : public testing::TestWithParam<RingCase> {};

TEST_P(WideRing, GivesTheHandWorkedSamples) {
    const RingCase& c = GetParam();
    Wide words = c.input;
    FilterAlphaEdges(ViewOf(words, c.width), c.threshold, c.average, c.fill);
    EXPECT_EQ(words, c.expected);
}

constexpr uint64_t kOpaque = 65535;

INSTANTIATE_TEST_SUITE_P(
    Cases, WideRing,
    testing::Values(
        // (1000 + 1003) / 2, (2001 + 2000) / 2, (3 + 4) / 2, each rounded down.
        RingCase{"AverageOfOddSamples",
                 3,
                 {Pixel(kOpaque, 1000, 2001, 3), Pixel(0, 9, 9, 9), Pixel(1, 1003, 2000, 4)},
                 0,
                 true,
                 -1,
                 {Pixel(kOpaque, 1000, 2001, 3), Pixel(0, 1001, 2000, 3), Pixel(1, 1003, 2000, 4)}},
        // Threshold 3 clears alpha below 771: 770 goes, 771 stays.
        RingCase{"ThresholdInStepsOf257",
                 2,
                 {Pixel(770, 5, 6, 7), Pixel(771, 8, 9, 10)},
                 3,
                 false,
                 -1,
                 {Pixel(0, 5, 6, 7), Pixel(771, 8, 9, 10)}},
        // A threshold above 256 clears as much as 256 does: every alpha, 256 x 257 being more
        // than any.
        RingCase{"ThresholdPast256ClearsAll",
                 1,
                 {Pixel(kOpaque, 5, 6, 7)},
                 300,
                 false,
                 -1,
                 {Pixel(0, 5, 6, 7)}},
        // #FF8001 at 16 bits: 65535, 0x80 x 257, 257, far from any visible pixel.
        RingCase{"FillColourTimes257",
                 4,
                 {Pixel(kOpaque, 1, 2, 3), Pixel(0, 0, 0, 0), Pixel(0, 0, 0, 0), Pixel(0, 0, 0, 0)},
                 0,
                 true,
                 0xFF8001,
                 {Pixel(kOpaque, 1, 2, 3), Pixel(0, 1, 2, 3), Pixel(0, 65535, 32896, 257),
                  Pixel(0, 65535, 32896, 257)}}),
    RingCaseName);

// A 37 x 29 sprite of 8-bit words with soft edges and noise in its colours.
testsupport::Words NarrowSprite() {
    testsupport::Words words;
    for (uint32_t y = 0; y < 29; ++y) {
        for (uint32_t x = 0; x < 37; ++x) {
            const uint32_t dx = x > 18 ? x - 18 : 18 - x;
            const uint32_t dy = y > 14 ? y - 14 : 14 - y;
            const uint32_t d = dx * dx + dy * dy;
            const uint32_t alpha = d < 60 ? 255 : d < 110 ? (110 - d) * 5 : 0;
            const uint32_t red = (x * 29 + y * 7) & 0xFF;
            const uint32_t green = (x * 3 + y * 31) & 0xFF;
            const uint32_t blue = (x * y) & 0xFF;
            words.push_back(alpha << 24 | red << 16 | green << 8 | blue);
        }
    }
    return words;
}

uint64_t Widen(uint32_t word) {
    uint64_t wide = 0;
    for (unsigned c = 0; c < 4; ++c) {
        wide |= uint64_t{word >> (8 * c) & 0xFF} * 257 << (16 * c);
    }
    return wide;
}

enum class Mode { Ring, Mip, Best };

template <typename Sample>
void RunMode(Mode mode, const ImageView<Sample>& view) {
    switch (mode) {
        case Mode::Ring:
            FilterAlphaEdges(view, 2, true, 0x204060);
            return;
        case Mode::Mip:
            FilterAlphaEdgesMip(view, 2);
            return;
        case Mode::Best:
            FilterAlphaEdgesBest(view, 2);
            return;
    }
}

// The largest difference of a transparent pixel's sample from the widened 8-bit result that
// each mode may show: the ring's averages round down at either depth (less than one 8-bit
// step), the pyramid's rounding to the nearest sample shows half a step either side, and the
// least-squares solve stops after a fixed number of steps from slightly different starts.
int Tolerance(Mode mode) {
    switch (mode) {
        case Mode::Ring:
            return 256;
        case Mode::Mip:
            return 257;
        case Mode::Best:
            return 16 * 257;
    }
    return 0;
}

class WideModes : public testing::TestWithParam<Mode> {};

TEST_P(WideModes, GiveTheEightBitResultWidened) {
    const testsupport::Words narrow = NarrowSprite();
    Wide wide;
    for (uint32_t word : narrow) {
        wide.push_back(Widen(word));
    }
    auto image = testsupport::MakeWordImage(37, 29, narrow);
    RunMode(GetParam(), ViewOfBitmap(*image));
    const testsupport::Words fixed = testsupport::WordsOf(*image);
    RunMode(GetParam(), ViewOf(wide, 37));
    int largest = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        const uint64_t want = Widen(fixed[i]);
        if (want >> 48 != 0) {
            ASSERT_EQ(wide[i], want) << "visible pixel " << i;
            continue;
        }
        ASSERT_EQ(wide[i] >> 48, 0u) << "pixel " << i;
        for (unsigned c = 0; c < 3; ++c) {
            const int got = static_cast<int>(wide[i] >> (16 * c) & 0xFFFF);
            const int expected = static_cast<int>(want >> (16 * c) & 0xFFFF);
            largest = std::max(largest, std::abs(got - expected));
        }
    }
    EXPECT_LE(largest, Tolerance(GetParam()));
}

std::string ModeName(const testing::TestParamInfo<Mode>& info) {
    switch (info.param) {
        case Mode::Ring:
            return "Ring";
        case Mode::Mip:
            return "Mip";
        case Mode::Best:
            return "Best";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Modes, WideModes, testing::Values(Mode::Ring, Mode::Mip, Mode::Best),
                         ModeName);

}  // namespace
