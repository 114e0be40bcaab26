// The fixed colours of a palette picture brought back within its palette, on hand-made cases:
// new colours that fit take free entries exactly; more colours than free entries share one,
// weighted towards the pixels beside visible ones; with no free entry the hidden pixels take
// the nearest entry of alpha 0, and the picture stays as it was when that is what it had.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/fix/PaletteLimit.h"
#include "platform/TBitmap.h"

namespace {

constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 3;
constexpr uint8_t kClear = 254;  // the entry of alpha 0 every hidden pixel starts on

uint32_t Word(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    return alpha << 24 | red << 16 | green << 8 | blue;
}

// Row 0: pixels 0-253 show entries 0-253 (opaque); the rest of the picture is hidden, on
// entry 254 (black, alpha 0). With lastOpaque, pixel 255 of row 0 shows an opaque entry 255,
// so all 256 entries are in use.
struct Case {
    TBitmap Image;
    SourcePalette Palette;

    explicit Case(bool lastOpaque) {
        for (uint32_t i = 0; i < 254; ++i) {
            Palette.Entries.push_back(Word(i, 255 - i, 7, 255));
        }
        Palette.Entries.push_back(Word(0, 0, 0, 0));
        if (lastOpaque) {
            Palette.Entries.push_back(Word(1, 1, 1, 255));
        }
        Palette.Indexes.assign(size_t{kWidth} * kHeight, kClear);
        for (int32_t x = 0; x < 254; ++x) {
            Palette.Indexes[static_cast<size_t>(x)] = static_cast<uint8_t>(x);
        }
        if (lastOpaque) {
            Palette.Indexes[255] = 255;
        }
        Image.SetPixelFormat(TPixelFormat::pf32bit);
        Image.SetSize(kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                Set(x, y, Palette.Entries[Index(x, y)]);
            }
        }
    }

    uint8_t Index(int32_t x, int32_t y) const {
        return Palette.Indexes[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
    }
    uint32_t At(int32_t x, int32_t y) {
        uint32_t word;
        std::memcpy(&word, static_cast<uint8_t*>(Image.ScanLine(y)) + 4 * x, 4);
        return word;
    }
    void Set(int32_t x, int32_t y, uint32_t word) {
        std::memcpy(static_cast<uint8_t*>(Image.ScanLine(y)) + 4 * x, &word, 4);
    }
    // Every pixel shows its entry.
    void ExpectTrue() {
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                ASSERT_EQ(At(x, y), Palette.Entries[Index(x, y)]) << x << "," << y;
            }
        }
    }
};

TEST(PaletteLimit, NewColoursThatFitTakeTheFreeEntriesExactly) {
    Case c(false);
    // Entry 50 is shown by no pixel, so it is free, beside index 255.
    c.Palette.Indexes[50] = kClear;
    c.Set(50, 0, c.Palette.Entries[kClear]);
    // The fix's colours for two hidden pixels; entry 254 stays in use by the others.
    c.Set(100, 1, Word(210, 0, 0, 0));
    c.Set(255, 2, Word(0, 0, 90, 0));
    ASSERT_TRUE(LimitToPalette(c.Image, c.Palette));
    c.ExpectTrue();
    EXPECT_EQ(c.At(100, 1), Word(210, 0, 0, 0));
    EXPECT_EQ(c.At(255, 2), Word(0, 0, 90, 0));
    EXPECT_EQ(c.Palette.Entries.size(), 256u);
    EXPECT_EQ(c.Index(100, 1), 50);  // the free indexes in turn
    EXPECT_EQ(c.Index(255, 2), 255);
    EXPECT_EQ(c.Palette.Entries[kClear], Word(0, 0, 0, 0));
}

TEST(PaletteLimit, MoreColoursThanFreeEntriesShareOneWeightedByTheVisibleNeighbours) {
    Case c(false);
    // One free entry for two colours: the pixel under three opaque ones weighs 766, the one
    // among hidden pixels 1, so their entry is (1 x 200 + 766 x 220) / 767, not the mean 210.
    c.Set(100, 1, Word(220, 0, 0, 0));
    c.Set(200, 2, Word(200, 0, 0, 0));
    c.Set(201, 2, Word(0, 0, 0, 0));  // already what the fix wants: stays on entry 254
    ASSERT_TRUE(LimitToPalette(c.Image, c.Palette));
    c.ExpectTrue();
    EXPECT_EQ(c.At(100, 1), Word(220, 0, 0, 0));
    EXPECT_EQ(c.At(200, 2), Word(220, 0, 0, 0));
    EXPECT_EQ(c.Index(201, 2), kClear);
    for (int32_t x = 0; x < 254; ++x) {
        EXPECT_EQ(c.Index(x, 0), x);
    }
}

TEST(PaletteLimit, WithEveryEntryInUseTheHiddenPixelsTakeTheNearestClearEntry) {
    Case c(true);
    const std::vector<uint32_t> entries = c.Palette.Entries;
    c.Set(100, 1, Word(220, 0, 0, 0));
    c.Set(200, 2, Word(3, 3, 3, 0));
    // Entry 254 is the only one of alpha 0, and it is what those pixels had: nothing changes.
    EXPECT_FALSE(LimitToPalette(c.Image, c.Palette));
    c.ExpectTrue();
    EXPECT_EQ(c.At(100, 1), Word(0, 0, 0, 0));
    EXPECT_EQ(c.Palette.Entries, entries);
}

TEST(PaletteLimit, AVisiblePixelTheFixChangedIsPutBack) {
    Case c(false);
    c.Set(5, 0, Word(1, 2, 3, 255));
    EXPECT_FALSE(LimitToPalette(c.Image, c.Palette));
    c.ExpectTrue();
    EXPECT_EQ(c.Index(5, 0), 5);
}

}  // namespace
