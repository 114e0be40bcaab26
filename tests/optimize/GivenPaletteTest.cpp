// A palette the caller gives: the file keeps every entry at its index and every pixel's index,
// repeated entries and opaque entries among translucent ones included, at every effort; a
// pixel whose word is not its entry's is refused, never written.
#include <gtest/gtest.h>

#include <vector>

#include "optimize/OptimizeTestSupport.h"
#include "png/optimize/OptimizePng.h"
#include "support/LibpngReader.h"

using optimizetest::ReadBack;
using optimizetest::ReadBackWithLibpng;
using optimizetest::Word;
using optimizetest::WordPicture;

namespace {

// Entries 0 and 2 repeat each other; entry 1 is opaque between translucent ones; entry 3 is
// used by no pixel; entry 5 is the last with alpha below 255.
const std::vector<uint32_t> kEntries = {
    Word(9, 8, 7, 0),   Word(200, 10, 10, 255), Word(9, 8, 7, 0),      Word(1, 2, 3, 255),
    Word(0, 90, 0, 40), Word(5, 5, 200, 0),     Word(70, 70, 70, 255),
};

struct IndexedPicture {
    WordPicture Picture;
    std::vector<uint8_t> Indexes;
};

IndexedPicture Picture() {
    IndexedPicture p;
    p.Picture = {13, 7, {}};
    for (uint32_t i = 0; i < 13 * 7; ++i) {
        const uint8_t index =
            static_cast<uint8_t>((i * 5 + i / 13) % 7 == 3 ? 6 : (i * 5 + i / 13) % 7);
        p.Indexes.push_back(index);
        p.Picture.Words.push_back(kEntries[index]);
    }
    return p;
}

TEST(GivenPalette, KeepsEveryEntryAndEveryPixelsIndexAtEveryEffort) {
    const IndexedPicture p = Picture();
    const GivenPalette given{&kEntries, p.Indexes.data()};
    for (int effort = kLowestOptimizeEffort; effort <= kHighestOptimizeEffort; ++effort) {
        SCOPED_TRACE(effort);
        OptimizeSettings settings{.Effort = effort, .Palette = &given};
        const std::vector<uint8_t> file = OptimizePng(p.Picture.View(), settings);
        testsupport::LibpngIndexes read;
        ASSERT_TRUE(testsupport::ReadIndexesWithLibpng(file, read));
        EXPECT_EQ(read.bitDepth, 4);
        ASSERT_EQ(read.palette.size(), kEntries.size());
        EXPECT_EQ(read.alpha.size(), 6u);  // up to entry 5, entry 1's 255 among them
        for (size_t i = 0; i < kEntries.size(); ++i) {
            const png_color& c = read.palette[i];
            EXPECT_EQ(Word(c.red, c.green, c.blue,
                           static_cast<uint32_t>(read.AlphaOf(static_cast<uint8_t>(i)))),
                      kEntries[i])
                << i;
        }
        EXPECT_EQ(read.indexes, p.Indexes);
        ReadBack back;
        ASSERT_TRUE(ReadBackWithLibpng(file, back));
        EXPECT_EQ(back.Words, p.Picture.Words);
    }
}

TEST(GivenPalette, KeepRgbaWinsAndAWrongIndexIsRefused) {
    IndexedPicture p = Picture();
    const GivenPalette given{&kEntries, p.Indexes.data()};
    ReadBack back;
    ASSERT_TRUE(ReadBackWithLibpng(
        OptimizePng(p.Picture.View(), {.Effort = 2, .KeepRgba = true, .Palette = &given}), back));
    EXPECT_EQ(back.ColorType, 6);

    // Entry 0 and entry 2 hold the same word: naming either is right, any other is not.
    p.Indexes[4] = p.Indexes[4] == 0 ? 2 : p.Indexes[4] == 2 ? 0 : p.Indexes[4];
    EXPECT_NO_THROW(OptimizePng(p.Picture.View(), {.Effort = 1, .Palette = &given}));
    p.Indexes[5] = static_cast<uint8_t>((p.Indexes[5] + 1) % 7);
    EXPECT_THROW(OptimizePng(p.Picture.View(), {.Effort = 1, .Palette = &given}),
                 EPngOptimizeError);
    p.Indexes[5] = 7;  // past the palette
    EXPECT_THROW(OptimizePng(p.Picture.View(), {.Effort = 1, .Palette = &given}),
                 EPngOptimizeError);
    const std::vector<uint32_t> none;
    const GivenPalette empty{&none, p.Indexes.data()};
    EXPECT_THROW(OptimizePng(p.Picture.View(), {.Effort = 1, .Palette = &empty}),
                 EPngOptimizeError);
}

}  // namespace
