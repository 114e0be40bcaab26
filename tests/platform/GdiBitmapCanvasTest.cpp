// TBitmap meets the drawing layer: its canvas draws into whatever pixels the bitmap holds at
// the moment, it draws itself onto other canvases, and it offers a palette of its colours.
#include <gtest/gtest.h>

#include <vector>

#include "platform/TBitmap.h"
#include "tests/platform/GdiTestDib.h"

using gditest::Rgb;
using gditest::TestDib;

namespace {

class BitmapDrawing : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(LiveGdiObjectCount(), live_); }
    size_t live_ = LiveGdiObjectCount();
};

// Gives a bitmap the pixels and colour table of a test bitmap.
void LoadInto(TBitmap& bitmap, const TestDib& dib) {
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &dib.info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    std::memcpy(bits, dib.pixels.data(), dib.pixels.size());
    bitmap.SetHandle(section);
}

// A 32-bit bitmap of the given size with every pixel one colour word.
void MakeFilled(TBitmap& bitmap, int32_t width, int32_t height, uint32_t word) {
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    bitmap.SetSize(width, height);
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bitmap.ScanLine(y));
        for (int32_t x = 0; x < width; ++x) {
            row[x] = word;
        }
    }
}

uint32_t WordAt(TBitmap& bitmap, int32_t x, int32_t y) {
    return reinterpret_cast<const uint32_t*>(bitmap.ScanLine(y))[x] & 0xFFFFFF;
}

// Draws one pixel of a colour word onto a rectangle of a context.
int DrawPixel(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t word) {
    TestDib one(1, 1, 32);
    one.SetValue(0, 0, word);
    return StretchDIBits(dc, x, y, width, height, 0, 0, 1, 1, one.pixels.data(), &one.info,
                         DIB_RGB_COLORS, SRCCOPY);
}

// A 3 x 1 indexed bitmap: red, green, blue through an 8-bit table.
TestDib ThreeColours() {
    TestDib dib(3, 1, 8);
    dib.SetColor(0, Rgb{255, 0, 0});
    dib.SetColor(1, Rgb{0, 255, 0});
    dib.SetColor(2, Rgb{0, 0, 255});
    for (int32_t x = 0; x < 3; ++x) {
        dib.SetValue(x, 0, static_cast<uint32_t>(x));
    }
    return dib;
}

TEST_F(BitmapDrawing, CanvasDrawsIntoTheBitmapsCurrentPixels) {
    TBitmap bitmap;
    MakeFilled(bitmap, 2, 2, 0);
    ASSERT_EQ(DrawPixel(bitmap.Canvas().Handle(), 0, 0, 2, 2, 0x112233), 2);
    EXPECT_EQ(WordAt(bitmap, 1, 1), 0x112233u);

    // Resizing replaces the pixels; the canvas follows.
    bitmap.SetSize(3, 3);
    ASSERT_EQ(DrawPixel(bitmap.Canvas().Handle(), 2, 2, 1, 1, 0x445566), 1);
    EXPECT_EQ(WordAt(bitmap, 2, 2), 0x445566u);
    EXPECT_EQ(WordAt(bitmap, 0, 0), 0x112233u);

    // So does taking over another handle.
    TBitmap other;
    MakeFilled(other, 1, 1, 0);
    HBITMAP taken = other.ReleaseHandle();
    bitmap.SetHandle(taken);
    ASSERT_EQ(DrawPixel(bitmap.Canvas().Handle(), 0, 0, 1, 1, 0x778899), 1);
    EXPECT_EQ(WordAt(bitmap, 0, 0), 0x778899u);

    // A bitmap that gave its handle away leaves its canvas with nothing to draw into.
    HBITMAP released = bitmap.ReleaseHandle();
    EXPECT_EQ(DrawPixel(bitmap.Canvas().Handle(), 0, 0, 1, 1, 0xFFFFFF), 0);
    TestDib check(1, 1, 32);
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDIBits(screen, released, 0, 1, check.pixels.data(), &check.info, DIB_RGB_COLORS),
              1);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(check.Value(0, 0) & 0xFFFFFF, 0x778899u);
    DeleteObject(released);
}

TEST_F(BitmapDrawing, PaintOnCanvasStretchesThroughTheColourTable) {
    TBitmap source;
    LoadInto(source, ThreeColours());
    TBitmap dest;
    MakeFilled(dest, 6, 2, 0x808080);

    source.PaintOnCanvas(dest.Canvas(), TRect{0, 0, 6, 2});
    const uint32_t expected[] = {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0x0000FF, 0x0000FF};
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            EXPECT_EQ(WordAt(dest, x, y), expected[x]) << x << "," << y;
        }
    }

    // A transparent bitmap leaves the destination where it has its transparent colour.
    MakeFilled(dest, 3, 1, 0x808080);
    source.SetTransparent(true);
    source.SetTransparentColor(static_cast<TColor>(RGB(0, 255, 0)));
    source.PaintOnCanvas(dest.Canvas(), TRect{0, 0, 3, 1});
    EXPECT_EQ(WordAt(dest, 0, 0), 0xFF0000u);
    EXPECT_EQ(WordAt(dest, 1, 0), 0x808080u);
    EXPECT_EQ(WordAt(dest, 2, 0), 0x0000FFu);

    // Mirrored when the rectangle runs from right to left.
    source.SetTransparent(false);
    source.PaintOnCanvas(dest.Canvas(), TRect{3, 0, 0, 1});
    EXPECT_EQ(WordAt(dest, 0, 0), 0x0000FFu);
    EXPECT_EQ(WordAt(dest, 2, 0), 0xFF0000u);
}

TEST_F(BitmapDrawing, PaintingOntoItsOwnCanvasReadsTheOldPixels) {
    TBitmap bitmap;
    MakeFilled(bitmap, 2, 1, 0x0000FF);
    reinterpret_cast<uint32_t*>(bitmap.ScanLine(0))[0] = 0xFF0000;
    bitmap.PaintOnCanvas(bitmap.Canvas(), TRect{2, 0, 0, 1});
    EXPECT_EQ(WordAt(bitmap, 0, 0), 0x0000FFu);
    EXPECT_EQ(WordAt(bitmap, 1, 0), 0xFF0000u);
}

TEST_F(BitmapDrawing, EmptyBitmapPaintsNothing) {
    TBitmap empty, dest;
    MakeFilled(dest, 1, 1, 0x123456);
    empty.PaintOnCanvas(dest.Canvas(), TRect{0, 0, 1, 1});
    EXPECT_EQ(WordAt(dest, 0, 0), 0x123456u);
    EXPECT_EQ(empty.ObtainPalette(), nullptr);
}

TEST_F(BitmapDrawing, PaletteHoldsTheColourTableAndIsKeptUntilThePixelsChange) {
    TBitmap bitmap;
    LoadInto(bitmap, ThreeColours());
    HPALETTE palette = bitmap.ObtainPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(bitmap.ObtainPalette(), palette);
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(250, 0, 0)), 0u);
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(0, 250, 0)), 1u);
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(0, 0, 250)), 2u);

    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    EXPECT_EQ(GetNearestPaletteIndex(palette, 0), 0xFFFFFFFFu) << "the old palette is deleted";
    EXPECT_EQ(bitmap.ObtainPalette(), nullptr);
}

}  // namespace
