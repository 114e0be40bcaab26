// Pictures of 8-bit samples from kLargeImageBytes of pixel words up take the optimiser's
// smaller-memory path: rows packed when asked for, and the single best trial's filtered data
// filtered again at the end instead of being kept. Those rows must be the bytes the pixels hold,
// and the files must hold every pixel, whichever trial wins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimize/OptimizeTestSupport.h"
#include "png/optimize/DeflateStreams.h"
#include "png/optimize/FilterStrategies.h"
#include "png/optimize/OptimizePng.h"
#include "png/optimize/PngFileAssembly.h"
#include "png/optimize/ScanlinePacking.h"

using optimizetest::Opaque;
using optimizetest::ReadBack;
using optimizetest::ReadBackWithLibpng;
using optimizetest::SpritePicture;
using optimizetest::WordPicture;

namespace {

// 1024 x 1024 pixel words are exactly the size from which the path is taken.
constexpr uint32_t kSide = 1024;

SampleFormat Channels(PngColorType type) {
    SampleFormat format;
    format.ColorType = type;
    return format;
}

// A row's samples as the PNG standard orders them, worked out from the words here.
std::vector<uint8_t> ExpectedRow(const WordPicture& picture, uint32_t y, PngColorType type) {
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < picture.Width; ++x) {
        const uint32_t word = picture.Words[static_cast<size_t>(y) * picture.Width + x];
        const auto red = static_cast<uint8_t>(word >> 16);
        const auto green = static_cast<uint8_t>(word >> 8);
        const auto blue = static_cast<uint8_t>(word);
        const auto alpha = static_cast<uint8_t>(word >> 24);
        switch (type) {
            case kColorRgba:
                row.insert(row.end(), {red, green, blue, alpha});
                break;
            case kColorRgb:
                row.insert(row.end(), {red, green, blue});
                break;
            case kColorGreyAlpha:
                row.insert(row.end(), {blue, alpha});
                break;
            default:
                row.push_back(blue);
                break;
        }
    }
    return row;
}

TEST(LargePictures, RowsPackedWhenAskedForAreThePixelsInEveryFormatOfWholeChannels) {
    const WordPicture colours = SpritePicture(kSide, kSide, 5000, false);
    const WordPicture greys = SpritePicture(kSide, kSide, 200, true);
    struct Case {
        const char* name;
        WordPicture picture;
        PngColorType type;
    };
    const Case cases[] = {
        {"RGBA", colours, kColorRgba},
        {"RGB", Opaque(colours), kColorRgb},
        {"grey with alpha", greys, kColorGreyAlpha},
        {"grey", Opaque(greys), kColorGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scanlines lines = PackScanlines(c.picture.View(), Channels(c.type));
        ASSERT_TRUE(lines.Bytes.empty()) << "packed at once";
        ASSERT_EQ(lines.Height, kSide);
        // Each row with the one above it, as the filters ask; then bands that start anywhere,
        // and a row asked for again after the next.
        for (uint32_t y : {0u, 1u, 2u, 1u, 700u, 699u, 700u, 1023u, 1022u, 5u, 6u, 5u}) {
            const std::vector<uint8_t> expected = ExpectedRow(c.picture, y, c.type);
            ASSERT_EQ(lines.RowBytes, expected.size());
            const uint8_t* row = lines.Row(y);
            EXPECT_TRUE(std::vector<uint8_t>(row, row + lines.RowBytes) == expected) << "row " << y;
        }
    }
}

TEST(LargePictures, EveryStrategyOnRowsPackedWhenAskedForDecodesToThePicture) {
    const WordPicture picture = SpritePicture(kSide, kSide, 5000, false);
    const SampleFormat format = Channels(kColorRgba);
    const Scanlines lines = PackScanlines(picture.View(), format);
    for (FilterStrategy strategy :
         {FilterStrategy::None, FilterStrategy::Sub, FilterStrategy::Up, FilterStrategy::Average,
          FilterStrategy::Paeth, FilterStrategy::MinSum, FilterStrategy::Entropy,
          FilterStrategy::Bigrams, FilterStrategy::Brute, FilterStrategy::Incremental}) {
        SCOPED_TRACE("strategy " + std::to_string(static_cast<int>(strategy)));
        std::vector<uint8_t> filtered;
        FilterScanlines(lines, format.FilterStride(), strategy, filtered);
        std::vector<uint8_t> stream;
        stream.resize(CompressWithLibdeflate(filtered.data(), filtered.size(), 1, stream));
        ReadBack back;
        ASSERT_TRUE(ReadBackWithLibpng(AssemblePngFile(kSide, kSide, format, stream), back));
        EXPECT_TRUE(back.Words == picture.Words);
    }
}

TEST(LargePictures, EveryEffortKeepsEveryPixelWhicheverTrialWins) {
    // Too many colours for a palette: the trials are the strategies on channels, and the best
    // of them is filtered again unless it was the last one tried.
    const WordPicture sprite = SpritePicture(kSide, kSide, 5000, false);
    const WordPicture opaque = Opaque(sprite);
    for (const WordPicture* picture : {&sprite, &opaque}) {
        for (int effort = kLowestOptimizeEffort; effort <= kHighestOptimizeEffort; ++effort) {
            SCOPED_TRACE((picture == &sprite ? std::string("sprite") : std::string("opaque")) +
                         ", effort " + std::to_string(effort));
            ReadBack back;
            ASSERT_TRUE(ReadBackWithLibpng(OptimizePng(picture->View(), {effort, false}), back));
            EXPECT_EQ(back.ColorType, picture == &sprite ? kColorRgba : kColorRgb);
            EXPECT_TRUE(back.Words == picture->Words);
        }
    }
}

}  // namespace
