// Ranking a large image on bands of its rows: which rows are taken, and that each band's
// filtered rows are the very rows the whole image's filtering writes, so the sample shows what
// each candidate would do to the whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimize/OptimizeTestSupport.h"
#include "png/optimize/FilterStrategies.h"
#include "png/optimize/RowSample.h"
#include "png/optimize/ScanlinePacking.h"

using optimizetest::SpritePicture;

namespace {

struct RowsCase {
    const char* name;
    uint32_t height;
    size_t rowBytes;
    size_t wholeUpTo;
    std::vector<std::pair<uint32_t, uint32_t>> bands;  // first row, rows
};

TEST(RowSample, RanksSmallImagesWholeAndLargeOnesOnSpreadBands) {
    const RowsCase cases[] = {
        {"small", 100, 99, 1 << 20, {{0, 100}}},
        {"exactly the limit", 1024, 1023, 1 << 20, {{0, 1024}}},
        {"one byte over",
         1024,
         1024,
         1 << 20,
         {{56, 16}, {184, 16}, {312, 16}, {440, 16}, {568, 16}, {696, 16}, {824, 16}, {952, 16}}},
        {"fewer rows than a group", 64, 1 << 20, 1 << 20, {{24, 16}}},
        {"a group and rows left over", 300, 1 << 20, 1 << 20, {{56, 16}, {206, 16}}},
        {"fewer rows than a band", 10, 1 << 20, 1 << 20, {{0, 10}}},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<uint32_t, uint32_t>> bands;
        for (const RowBand& band : RankingRows(c.height, c.rowBytes, c.wholeUpTo)) {
            bands.emplace_back(band.First, band.Count);
        }
        EXPECT_EQ(bands, c.bands);
    }
}

TEST(RowSample, BandsFilterAsTheyDoInTheWholeImage) {
    const auto picture = SpritePicture(37, 300, 500, false);
    const Scanlines lines = PackScanlines(picture.View(), SampleFormat{});
    const std::vector<RowBand> bands = RankingRows(lines.Height, lines.RowBytes, 0);
    ASSERT_GT(bands.size(), 1u);
    const size_t rowWithType = lines.RowBytes + 1;
    // Trial compression depends on the rows written before, which a band does not have.
    for (FilterStrategy strategy :
         {FilterStrategy::None, FilterStrategy::Sub, FilterStrategy::Up, FilterStrategy::Average,
          FilterStrategy::Paeth, FilterStrategy::MinSum, FilterStrategy::Entropy,
          FilterStrategy::Bigrams}) {
        SCOPED_TRACE("strategy " + std::to_string(static_cast<int>(strategy)));
        std::vector<uint8_t> whole;
        std::vector<uint8_t> sample;
        FilterScanlines(lines, 4, strategy, whole);
        FilterRowBands(lines, 4, strategy, bands, sample);
        std::vector<uint8_t> expected;
        for (const RowBand& band : bands) {
            const auto begin = whole.begin() + static_cast<ptrdiff_t>(band.First * rowWithType);
            expected.insert(expected.end(), begin,
                            begin + static_cast<ptrdiff_t>(band.Count * rowWithType));
        }
        EXPECT_EQ(RowsIn(bands) * rowWithType, sample.size());
        EXPECT_TRUE(sample == expected);
    }
}

}  // namespace
