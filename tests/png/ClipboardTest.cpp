// Exchanging an image with the clipboard: the export draws the image over white into a bitmap
// of its size; the import rebuilds the image from the bitmap, without transparency.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Exception.h"
#include "platform/Clipboard.h"
#include "platform/GdiObjects.h"
#include "png/PngTestSupport.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"

namespace {

using pngtest::Bytes;
using pngtest::Chunk;
using pngtest::Concat;
using pngtest::LoadRows;

// The pixels of a bitmap handle, row by row from the top, as the drawing layer gives them.
std::vector<COLORREF> PixelsOf(HBITMAP bitmap, int32_t width, int32_t height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // The negative height asks for top-down rows, so the first bytes of the buffer belong to the
    // top row.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // At 32 bits a row is exactly width * 4 bytes, a multiple of four, so there is no padding to
    // skip below.
    std::vector<uint8_t> bits(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    HDC screen = GetDC(nullptr);
    int lines = GetDIBits(screen, bitmap, 0, static_cast<uint32_t>(height), bits.data(), &info,
                          DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // GetDIBits returns the number of rows it copied, and 0 on failure.
    EXPECT_EQ(lines, height);
    std::vector<COLORREF> pixels;
    for (size_t i = 0; i < bits.size(); i += 4) {
        // The bytes of a pixel lie in the order blue, green, red; the fourth is ignored.
        pixels.push_back(RGB(bits[i + 2], bits[i + 1], bits[i]));
    }
    return pixels;
}

// Reads through PixelColor in the same order as PixelsOf, so the two lists can be compared
// directly.
std::vector<COLORREF> PixelColours(TPNGObject& image) {
    std::vector<COLORREF> pixels;
    for (int32_t y = 0; y < image.HeightInPixels(); ++y) {
        for (int32_t x = 0; x < image.WidthInPixels(); ++x) {
            pixels.push_back(image.PixelColor(x, y));
        }
    }
    return pixels;
}

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kColour = RGB(10, 20, 30);

TEST(Clipboard, ExportShowsTransparencyOverWhiteAndImportReadsItBack) {
    // The image has two equal rows: row is loaded twice, and expected describes just one of them.
    struct Case {
        const char* name;
        uint8_t colorType;
        Bytes row;
        Bytes chunks;
        std::vector<COLORREF> expected;
    };
    // Black with alpha 128 over white gives 255 - 128 = 127 in each channel. In the palette case
    // index 0 has alpha 0 and turns white, while index 1 has no tRNS byte and therefore stays
    // opaque.
    const Case cases[] = {
        {"alpha",
         6,
         {10, 20, 30, 0, 10, 20, 30, 255, 0, 0, 0, 128},
         {},
         {kWhite, kColour, RGB(127, 127, 127)}},
        {"palette colour key",
         3,
         {0, 1, 0},
         Concat({Chunk("PLTE", {1, 2, 3, 10, 20, 30}), Chunk("tRNS", {0})}),
         {kWhite, kColour, kWhite}},
        {"opaque",
         2,
         {1, 2, 3, 10, 20, 30, 250, 251, 252},
         {},
         {RGB(1, 2, 3), kColour, RGB(250, 251, 252)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the inner scope opens, so that both images are destroyed before the count
        // is compared again.
        const size_t baseline = LiveGdiObjectCount();
        {
            TPNGObject image;
            LoadRows(image, 3, 8, c.colorType, {c.row, c.row}, c.chunks);
            uint16_t format = 0;
            HANDLE data = nullptr;
            HPALETTE palette = nullptr;
            image.WriteClipboardFormat(format, data, palette);
            EXPECT_EQ(format, CF_BITMAP);
            ASSERT_NE(data, nullptr);
            std::vector<COLORREF> twoRows = c.expected;
            twoRows.insert(twoRows.end(), c.expected.begin(), c.expected.end());
            EXPECT_EQ(PixelsOf(static_cast<HBITMAP>(data), 3, 2), twoRows);
            // From here on the clipboard holds the bitmap and the test must not delete it.
            // ClipboardClear lets it go; without that call the final count would be too high.
            ClipboardSetBitmap(static_cast<HBITMAP>(data), palette);

            TPNGObject pasted;
            pasted.ReadClipboardFormat(CF_BITMAP, ClipboardBitmap(), ClipboardPalette());
            ASSERT_TRUE(pasted.HasHeaderChunk());
            // The pasted image is plain RGB whatever the source was, and its colours are the ones
            // already blended over white.
            EXPECT_EQ(pasted.HeaderChunk()->HeaderFields.ColorType, 2);
            EXPECT_FALSE(pasted.IsTransparent());
            EXPECT_EQ(PixelColours(pasted), twoRows);
            ClipboardClear();
        }
        EXPECT_EQ(LiveGdiObjectCount(), baseline);
    }
}

TEST(Clipboard, FailedImportLeavesTheImage) {
    TPNGObject image;
    LoadRows(image, 2, 8, 2, {{1, 2, 3, 4, 5, 6}});
    const std::vector<std::string> chunks = pngtest::ChunkTypes(image);
    const size_t baseline = LiveGdiObjectCount();
    EXPECT_THROW(image.ReadClipboardFormat(CF_BITMAP, nullptr, nullptr), Exception);
    // A format other than CF_BITMAP is refused just like a missing bitmap. Afterwards the chunks,
    // a pixel and the object count show that nothing was replaced or leaked.
    EXPECT_THROW(image.ReadClipboardFormat(CF_PALETTE, nullptr, nullptr), Exception);
    EXPECT_EQ(pngtest::ChunkTypes(image), chunks);
    EXPECT_EQ(image.PixelColor(1, 0), RGB(4, 5, 6));
    EXPECT_EQ(LiveGdiObjectCount(), baseline);
}

TEST(Clipboard, EmptyImageExportsNoBitmap) {
    const size_t baseline = LiveGdiObjectCount();
    TPNGObject empty;
    uint16_t format = 0;
    HANDLE data = nullptr;
    HPALETTE palette = nullptr;
    // An image without a header has no size to draw; the export returns without throwing, and both
    // handles are null.
    empty.WriteClipboardFormat(format, data, palette);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(LiveGdiObjectCount(), baseline);
}

}  // namespace
