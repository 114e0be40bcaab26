// The genetic search over row filters: whatever it mixes, every row must be that row's pixels
// under its type, and the mix must compress no worse than the best seed at the search's level,
// the same on every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "optimize/OptimizeTestSupport.h"
#include "png/optimize/DeflateStreams.h"
#include "png/optimize/FilterEvolution.h"
#include "png/optimize/FilterStrategies.h"
#include "png/optimize/ScanlinePacking.h"

using optimizetest::SpritePicture;

namespace {

// Used twice over: MakeRows turns these into the seeds, and the tests filter with them again to
// learn what the best seed compresses to. Both uses need the same list, or the size bound would be
// taken from rows the search never received.
constexpr FilterStrategy kSeedStrategies[] = {FilterStrategy::None, FilterStrategy::Paeth,
                                              FilterStrategy::MinSum, FilterStrategy::Entropy};

// Seeds holds one list of type bytes per seed strategy, a byte per row. ByType holds whole
// filtered pictures, indexed by filter type, in which a row is its type byte followed by RowBytes
// bytes.
struct Rows {
    Scanlines Lines;
    std::vector<std::vector<uint8_t>> Seeds;
    std::vector<std::vector<uint8_t>> ByType;  // every row under each of the five types
};

Rows MakeRows(uint32_t width, uint32_t height) {
    // The picture is a temporary that ends with this statement, so sizes here must stay below the
    // 1024 x 1024 pixels from which rows are packed when asked for and would need the pixels
    // later.
    Rows rows{
        PackScanlines(SpritePicture(width, height, 400, false).View(), SampleFormat{}), {}, {}};
    std::vector<uint8_t> filtered;
    for (FilterStrategy strategy : kSeedStrategies) {
        FilterScanlines(rows.Lines, 4, strategy, filtered);
        rows.Seeds.push_back(RowFilterTypes(filtered, rows.Lines.RowBytes));
    }
    rows.ByType.resize(5);
    for (int type = 0; type < 5; ++type) {
        // The cast relies on the first five strategies having the numbers of the PNG filter types,
        // 0 for None up to 4 for Paeth. The 4 passed as stride is the byte distance to the pixel
        // on the left.
        FilterScanlines(rows.Lines, 4, static_cast<FilterStrategy>(type), rows.ByType[type]);
    }
    return rows;
}

size_t Compressed(const std::vector<uint8_t>& data, int level) {
    std::vector<uint8_t> scratch;
    return CompressWithLibdeflate(data.data(), data.size(), level, scratch);
}

TEST(FilterEvolution, RowFilterTypesReadsTheTypeByteOfEveryRow) {
    const Rows rows = MakeRows(7, 5);
    for (int type = 0; type < 5; ++type) {
        // This 5 is the height given to MakeRows, one type byte per row; that there are also five
        // types is a coincidence.
        EXPECT_EQ(RowFilterTypes(rows.ByType[type], rows.Lines.RowBytes),
                  std::vector<uint8_t>(5, static_cast<uint8_t>(type)));
    }
}

TEST(FilterEvolution, EveryRowIsItsOwnPixelsUnderItsTypeAndNoSeedCompressesBetter) {
    const FilterEvolution evolution{
        .Level = 6, .Population = 8, .Evaluations = 120, .Patience = 60};
    // The list's element type is deduced from the first pair, so the bare braces after it convert
    // to the same. One column leaves no pixel to the left, one row leaves none above.
    for (const auto& [width, height] : {std::pair{40u, 30u}, {1u, 9u}, {17u, 1u}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const Rows rows = MakeRows(width, height);
        std::vector<uint8_t> out;
        EvolveRowFilters(rows.Lines, 4, rows.Seeds, evolution, out);
        const size_t rowWithType = rows.Lines.RowBytes + 1;
        ASSERT_EQ(out.size(), rowWithType * height);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t type = out[y * rowWithType];
            // The type is an index into the five ByType pictures on the next line, so a larger one
            // has to end the test here.
            ASSERT_LT(type, 5);
            // A filtered row depends on the unfiltered pixels of itself and the row above, not on
            // the types chosen for other rows. That is why a mix can be checked row by row against
            // pictures of a single type.
            const auto row = rows.ByType[type].begin() + static_cast<ptrdiff_t>(y * rowWithType);
            EXPECT_TRUE(std::equal(row, row + static_cast<ptrdiff_t>(rowWithType),
                                   out.begin() + static_cast<ptrdiff_t>(y * rowWithType)))
                << "row " << y;
        }
        size_t bestSeed = SIZE_MAX;
        std::vector<uint8_t> filtered;
        for (FilterStrategy strategy : kSeedStrategies) {
            FilterScanlines(rows.Lines, 4, strategy, filtered);
            bestSeed = std::min(bestSeed, Compressed(filtered, evolution.Level));
        }
        // Equality is allowed, since the search may find nothing better than a seed and return
        // that.
        EXPECT_LE(Compressed(out, evolution.Level), bestSeed);
        std::vector<uint8_t> again;
        EvolveRowFilters(rows.Lines, 4, rows.Seeds, evolution, again);
        EXPECT_TRUE(again == out);
    }
}

TEST(FilterEvolution, WithoutTrialsToSpareTheBestSeedIsKept) {
    const Rows rows = MakeRows(40, 30);
    // As many evaluations as seeds: measuring the four uses up the budget before a mix can be
    // tried. A longer seed list needs a larger number here.
    const FilterEvolution evolution{.Level = 6, .Population = 8, .Evaluations = 4, .Patience = 60};
    std::vector<uint8_t> out;
    EvolveRowFilters(rows.Lines, 4, rows.Seeds, evolution, out);
    size_t best = 0;
    std::vector<size_t> sizes;
    std::vector<std::vector<uint8_t>> filtered(std::size(kSeedStrategies));
    for (size_t i = 0; i < filtered.size(); ++i) {
        FilterScanlines(rows.Lines, 4, kSeedStrategies[i], filtered[i]);
        sizes.push_back(Compressed(filtered[i], evolution.Level));
        // The strict comparison keeps the earliest seed when sizes tie, and the whole output is
        // compared below, so the order of kSeedStrategies matters.
        best = sizes[i] < sizes[best] ? i : best;
    }
    EXPECT_TRUE(out == filtered[best]);
}

}  // namespace
