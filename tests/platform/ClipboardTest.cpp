// The in-process clipboard and TBitmap's clipboard format: what goes on the clipboard belongs
// to it, a bitmap goes there as a 32-bit screen bitmap with its palette, and comes back as a
// copy of what the clipboard holds.
#include <gtest/gtest.h>

#include "core/Exception.h"
#include "platform/Clipboard.h"
#include "platform/TBitmap.h"
#include "tests/platform/GdiTestDib.h"

using gditest::ReadColors;
using gditest::Rgb;
using gditest::TestDib;

namespace {

// Fixture that checks GDI handle ownership by counting. Each test leaves every handle it creates
// to the clipboard, to a TBitmap or to its own DeleteObject call. TBitmap locals are gone when the
// test body returns, so TearDown only has to empty the clipboard before it compares the counts.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { ClipboardClear(); }
    void TearDown() override {
        // Handles held by the clipboard count as live, so it must be emptied before the
        // comparison.
        ClipboardClear();
        EXPECT_EQ(LiveGdiObjectCount(), live_);
    }
    HBITMAP NewBitmap() { return CreateCompatibleBitmap(GetDC(nullptr), 1, 1); }
    // LOGPALETTE has room for one entry, so a count of 1 needs no extra memory. The entry stays
    // zeroed, which makes it black.
    HPALETTE NewPalette() {
        LOGPALETTE logical{};
        logical.palVersion = 0x300;
        logical.palNumEntries = 1;
        return CreatePalette(&logical);
    }
    // Taken when the fixture is constructed, before SetUp and before the test creates anything.
    size_t live_ = LiveGdiObjectCount();
};

// A 2 x 2 indexed bitmap with a four-colour table.
void LoadFourColours(TBitmap& bitmap) {
    // Pixel i gets table index i, row by row: i = 3 lands at column 1, row 1 and shows {10, 20,
    // 30}.
    TestDib dib(2, 2, 4, true);
    const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
    for (uint32_t i = 0; i < 4; ++i) {
        dib.SetColor(i, colours[i]);
        dib.SetValue(static_cast<int32_t>(i % 2), static_cast<int32_t>(i / 2), i);
    }
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &dib.info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // A fatal assertion leaves only this helper; the calling test goes on with the bitmap
    // unchanged.
    ASSERT_NE(section, nullptr);
    // The section is made from the same header, so size and row layout match and one copy is
    // enough.
    std::memcpy(bits, dib.pixels.data(), dib.pixels.size());
    // The bitmap owns the section from here on, so nothing is deleted in this function.
    bitmap.SetHandle(section);
}

// Expected pixels in reading order, which is also the order of the colour table.
const std::vector<Rgb> kFourColours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};

TEST_F(ClipboardTest, OwnsWhatItHoldsUntilReplaced) {
    HBITMAP first = NewBitmap();
    HPALETTE palette = NewPalette();
    ClipboardSetBitmap(first, palette);
    EXPECT_EQ(ClipboardBitmap(), first);
    EXPECT_EQ(ClipboardPalette(), palette);
    EXPECT_EQ(LiveGdiObjectCount(), live_ + 2);

    // Putting the same bitmap back keeps it alive; the palette left out is deleted.
    ClipboardSetBitmap(first, nullptr);
    BITMAP record{};
    // GetObjectA returns 0 for a deleted handle, so the result shows whether the bitmap is still
    // alive.
    EXPECT_NE(GetObjectA(first, sizeof(record), &record), 0);
    EXPECT_EQ(GetNearestPaletteIndex(palette, 0), 0xFFFFFFFFu);

    // Created while the first bitmap still exists, so the two handles can't have the same value.
    HBITMAP second = NewBitmap();
    ClipboardSetBitmap(second, nullptr);
    EXPECT_EQ(GetObjectA(first, sizeof(record), &record), 0);
    EXPECT_EQ(ClipboardBitmap(), second);

    ClipboardClear();
    EXPECT_EQ(ClipboardBitmap(), nullptr);
    EXPECT_EQ(ClipboardPalette(), nullptr);
    EXPECT_EQ(LiveGdiObjectCount(), live_);
}

TEST_F(ClipboardTest, BitmapGoesOutAsScreenBitmapWithPaletteAndComesBack) {
    TBitmap original;
    LoadFourColours(original);
    uint16_t format = 0;
    HANDLE data = nullptr;
    HPALETTE palette = nullptr;
    original.WriteClipboardFormat(format, data, palette);
    EXPECT_EQ(format, CF_BITMAP);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(palette, nullptr);
    EXPECT_NE(palette, original.ObtainPalette()) << "the caller's palette is a new one";

    BITMAP record{};
    ASSERT_NE(GetObjectA(data, sizeof(record), &record), 0);
    EXPECT_EQ(record.bmBitsPixel, 32);
    EXPECT_EQ(ReadColors(static_cast<HBITMAP>(data), 2, 2), kFourColours);
    // An exact match with the last table entry: index 3 shows that the palette keeps the table's
    // order.
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(10, 20, 30)), 3u);
    // Both handles now belong to the clipboard, so the test doesn't delete them.
    ClipboardSetBitmap(static_cast<HBITMAP>(data), palette);

    TBitmap pasted;
    pasted.ReadClipboardFormat(CF_BITMAP, ClipboardBitmap(), ClipboardPalette());
    ASSERT_NE(pasted.Handle(), nullptr);
    EXPECT_NE(pasted.Handle(), ClipboardBitmap()) << "the bitmap takes a copy";
    // Deletes the clipboard's bitmap first, so the checks below can only succeed on pixels that
    // the pasted bitmap holds itself.
    ClipboardClear();
    EXPECT_EQ(pasted.Width(), 2);
    EXPECT_EQ(pasted.Height(), 2);
    EXPECT_EQ(ReadColors(pasted.Handle(), 2, 2), kFourColours);
}

TEST_F(ClipboardTest, TrueColourBitmapHasNoPalette) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    bitmap.SetSize(1, 1);
    uint16_t format = 0;
    HANDLE data = nullptr;
    // Starts as a non-null value so that the null seen afterwards must have been written by the
    // call.
    HPALETTE palette = reinterpret_cast<HPALETTE>(1);
    bitmap.WriteClipboardFormat(format, data, palette);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(palette, nullptr);
    // This bitmap never reaches the clipboard, so the test has to delete it.
    DeleteObject(data);

    TBitmap empty;
    empty.WriteClipboardFormat(format, data, palette);
    EXPECT_EQ(format, CF_BITMAP);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(palette, nullptr);
}

TEST_F(ClipboardTest, ImportRefusesWhatItCannotUseAndKeepsTheBitmap) {
    TBitmap bitmap;
    LoadFourColours(bitmap);
    HBITMAP before = bitmap.Handle();
    HBITMAP deleted = NewBitmap();
    DeleteObject(deleted);
    HPALETTE palette = NewPalette();
    struct {
        const char* name;
        uint16_t format;
        HANDLE data;
    } cases[] = {
        {"palette format", CF_PALETTE, ClipboardBitmap()},
        {"unknown format", 77, NewBitmap()},
        {"no handle", CF_BITMAP, nullptr},
        {"deleted handle", CF_BITMAP, deleted},
        {"palette handle as bitmap", CF_BITMAP, palette},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(bitmap.ReadClipboardFormat(c.format, c.data, nullptr), EInvalidGraphic)
            << c.name;
        // The same handle with the same pixels: a refused import neither replaces the bitmap nor
        // draws into it.
        EXPECT_EQ(bitmap.Handle(), before) << c.name;
        EXPECT_EQ(ReadColors(bitmap.Handle(), 2, 2), kFourColours) << c.name;
    }
    // The refused bitmap still belongs to the test. The index relies on "unknown format" staying
    // the second row.
    DeleteObject(cases[1].data);
    DeleteObject(palette);
}

}  // namespace
