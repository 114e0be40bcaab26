// Every filter strategy on every sample format the optimiser writes: the filtered rows,
// compressed and put in a file, must decode with libpng to the picture. Small pictures of
// sprite-like rows make each heuristic pick different filters from row to row.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "optimize/OptimizeTestSupport.h"
#include "png/optimize/ColorCensus.h"
#include "png/optimize/DeflateStreams.h"
#include "png/optimize/FilterStrategies.h"
#include "png/optimize/PaletteLayout.h"
#include "png/optimize/PngFileAssembly.h"
#include "png/optimize/ScanlinePacking.h"

using optimizetest::Opaque;
using optimizetest::ReadBack;
using optimizetest::ReadBackWithLibpng;
using optimizetest::SpritePicture;
using optimizetest::Word;
using optimizetest::WordPicture;

namespace {

// The format must be able to hold the picture without loss, because the decoded words are compared
// with the picture's own.
struct FormatCase {
    const char* name;
    WordPicture picture;
    SampleFormat format;
};

SampleFormat Channels(PngColorType type, uint8_t depth = 8) {
    SampleFormat format;
    format.ColorType = type;
    format.BitDepth = depth;
    return format;
}

// The bit depth follows from the number of entries laid out, so the colours in the picture decide
// which depth a case covers. The census has to come from the same picture that is later packed, or
// a pixel could lack an entry.
SampleFormat PaletteOf(const WordPicture& picture, PaletteOrder order) {
    const ColorCensus census = TakeColorCensus(picture.View());
    SampleFormat format;
    format.ColorType = kColorPalette;
    format.Colors = LayOutPalette(census, order);
    format.BitDepth = PaletteBitDepth(format.Colors.Entries.size());
    return format;
}

// The step must divide 255 so that the greys are exactly those a low bit depth can express: 17
// gives the 16 levels of 4 bits, 85 the four of 2 bits, 255 the two of 1 bit.
WordPicture GreySteps(uint32_t width, uint32_t height, uint32_t step) {
    WordPicture picture{width, height, {}};
    for (uint32_t i = 0; i < width * height; ++i) {
        // Dividing and multiplying by the step brings a value back onto a level after the wrap at
        // 256. With step 85, i = 6 gives 36 / 7 = 5, then 425 % 256 = 169, which drops to 85.
        const uint32_t v = (i * i / 7 * step) % 256 / step * step;
        picture.Words.push_back(Word(v, v, v, 255));
    }
    return picture;
}

std::vector<FormatCase> Cases() {
    // These four are named because their cases need the picture twice, as pixels and as the source
    // of the palette. The width of 13 makes rows below 8 bits end inside a byte: 13 pixels take 13
    // bits of 2 bytes at depth 1, 26 bits of 4 bytes at depth 2 and 52 bits of 7 bytes at depth 4.
    const WordPicture two = SpritePicture(13, 9, 2, false);
    const WordPicture four = SpritePicture(13, 9, 4, false);
    const WordPicture sixteen = SpritePicture(13, 9, 16, false);
    const WordPicture many = SpritePicture(13, 9, 100, false);
    return {
        {"RGBA", SpritePicture(13, 9, 500, false), Channels(kColorRgba)},
        {"RGB", Opaque(SpritePicture(13, 9, 500, false)), Channels(kColorRgb)},
        {"grey with alpha", SpritePicture(13, 9, 500, true), Channels(kColorGreyAlpha)},
        {"grey 8", Opaque(SpritePicture(13, 9, 500, true)), Channels(kColorGrey)},
        {"grey 4", GreySteps(13, 9, 17), Channels(kColorGrey, 4)},
        {"grey 2", GreySteps(13, 9, 85), Channels(kColorGrey, 2)},
        {"grey 1", GreySteps(13, 9, 255), Channels(kColorGrey, 1)},
        {"palette 1, most used first", two, PaletteOf(two, PaletteOrder::MostUsedFirst)},
        {"palette 2, first seen", four, PaletteOf(four, PaletteOrder::FirstSeen)},
        {"palette 4, by luminance", sixteen, PaletteOf(sixteen, PaletteOrder::ByLuminance)},
        {"palette 8, most used first", many, PaletteOf(many, PaletteOrder::MostUsedFirst)},
    };
}

// The round trip below covers the strategies listed here, so a new one has to be added by hand.
constexpr FilterStrategy kStrategies[] = {
    FilterStrategy::None,        FilterStrategy::Sub,     FilterStrategy::Up,
    FilterStrategy::Average,     FilterStrategy::Paeth,   FilterStrategy::MinSum,
    FilterStrategy::Entropy,     FilterStrategy::Bigrams, FilterStrategy::Brute,
    FilterStrategy::Incremental,
};

TEST(FilterStrategies, EveryStrategyOnEveryFormatDecodesToThePicture) {
    for (const FormatCase& c : Cases()) {
        const Scanlines lines = PackScanlines(c.picture.View(), c.format);
        for (FilterStrategy strategy : kStrategies) {
            SCOPED_TRACE(std::string(c.name) + ", strategy " +
                         std::to_string(static_cast<int>(strategy)));
            std::vector<uint8_t> filtered;
            FilterScanlines(lines, c.format.FilterStride(), strategy, filtered);
            // A row is its type byte and RowBytes bytes: the RGBA case has 13 * 4 + 1 = 53 bytes a
            // row and 477 for its 9 rows.
            ASSERT_EQ(filtered.size(), (lines.RowBytes + 1) * c.picture.Height);
            std::vector<uint8_t> stream;
            // The call fills the stream as its buffer and returns the compressed length, and the
            // resize then cuts the buffer to that length. Level 1 is enough, as the test asks
            // whether the data decodes and not how small it is.
            stream.resize(CompressWithLibdeflate(filtered.data(), filtered.size(), 1, stream));
            ReadBack back;
            ASSERT_TRUE(ReadBackWithLibpng(
                AssemblePngFile(c.picture.Width, c.picture.Height, c.format, stream), back));
            // Equal pixels alone would not show that the intended format was written, so type and
            // depth are checked as well.
            EXPECT_EQ(back.ColorType, c.format.ColorType);
            EXPECT_EQ(back.BitDepth, c.format.BitDepth);
            EXPECT_EQ(back.Words, c.picture.Words);
        }
    }
}

TEST(FilterStrategies, HeuristicsChooseAFilterPerRow) {
    // A picture whose rows favour different filters: flat rows, rows that repeat the row above,
    // and smooth ramps. A per-row heuristic must not put one type on every row.
    WordPicture picture{32, 12, {}};
    for (uint32_t y = 0; y < picture.Height; ++y) {
        for (uint32_t x = 0; x < picture.Width; ++x) {
            const uint32_t kind = y % 3;
            // On the ramp, which reaches 31 * 8 = 248 without wrapping, Sub leaves the same bytes
            // for every pixel after the first: 8, 4, 248 and 0. The mask keeps the second kind
            // within a byte, so 255 - v cannot go below zero.
            const uint32_t v = kind == 0 ? 77 : kind == 1 ? (x * 37 + y * 11) & 0xFF : x * 8;
            picture.Words.push_back(Word(v, v / 2, 255 - v, 255));
        }
    }
    const Scanlines lines = PackScanlines(picture.View(), Channels(kColorRgba));
    for (FilterStrategy strategy :
         {FilterStrategy::MinSum, FilterStrategy::Entropy, FilterStrategy::Bigrams,
          FilterStrategy::Brute, FilterStrategy::Incremental}) {
        std::vector<uint8_t> filtered;
        FilterScanlines(lines, 4, strategy, filtered);
        std::vector<bool> used(5, false);
        for (uint32_t y = 0; y < picture.Height; ++y) {
            const uint8_t type = filtered[y * (lines.RowBytes + 1)];
            ASSERT_LT(type, 5);
            used[type] = true;
        }
        // Two different types are enough to show a choice was made. Which types they are is left
        // open, so a heuristic can be tuned without breaking this test.
        EXPECT_GE(std::count(used.begin(), used.end(), true), 2)
            << "strategy " << static_cast<int>(strategy);
    }
}

// The strategies that compress trial rows have a stream of their own for the rows of a band,
// but every row must still be its own pixels filtered against the row above it in the image.
TEST(FilterStrategies, TrialRowsOfABandAreFilteredAgainstTheImage) {
    const WordPicture picture = SpritePicture(29, 40, 300, false);
    const Scanlines lines = PackScanlines(picture.View(), Channels(kColorRgba));
    // 29 pixels of 4 bytes and the type byte make 117 bytes, the unit of every offset below.
    const size_t rowWithType = lines.RowBytes + 1;
    std::vector<std::vector<uint8_t>> byType(5);
    for (int type = 0; type < 5; ++type) {
        FilterScanlines(lines, 4, static_cast<FilterStrategy>(type), byType[type]);
    }
    for (FilterStrategy strategy : {FilterStrategy::Brute, FilterStrategy::Incremental}) {
        // The whole picture, a single row just below the top, a run from the middle and the last
        // row. Bands that start past row 0 have their upper neighbour outside the band, where a
        // filter that looked for it among the band's own rows would go wrong.
        for (const auto& [first, count] : {std::pair{0u, 40u}, {1u, 1u}, {13u, 9u}, {39u, 1u}}) {
            SCOPED_TRACE("strategy " + std::to_string(static_cast<int>(strategy)) + ", rows " +
                         std::to_string(first) + "+" + std::to_string(count));
            std::vector<uint8_t> band;
            FilterScanlineRows(lines, 4, strategy, first, count, band);
            ASSERT_EQ(band.size(), count * rowWithType);
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t type = band[i * rowWithType];
                ASSERT_LT(type, 5);
                // The band's output starts at its own first row while byType starts at the
                // picture's, so the two offsets differ. For the band from row 13, i = 2 is byte
                // 234 of the band and byte 15 * 117 = 1755 of the picture.
                const auto expected =
                    byType[type].begin() + static_cast<ptrdiff_t>((first + i) * rowWithType);
                EXPECT_TRUE(std::equal(expected, expected + static_cast<ptrdiff_t>(rowWithType),
                                       band.begin() + static_cast<ptrdiff_t>(i * rowWithType)))
                    << "row " << first + i;
            }
        }
    }
}

}  // namespace
