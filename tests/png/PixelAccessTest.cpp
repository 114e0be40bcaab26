// Reading and writing single pixels, and the logical palette of grey and palette images.
// Colours read are checked against libpng's decoding of the same file; colours written must
// change the bits of their own pixel only.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/GdiObjects.h"
#include "png/PngExceptions.h"
#include "png/PngTestSupport.h"
#include "png/SyntheticPicture.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"
#include "support/LibpngReader.h"

namespace {

using pngtest::Bytes;
using pngtest::Chunk;
using pngtest::Concat;
using pngtest::LoadRows;

// What libpng shows for a pixel as a colour word: palettes expanded, grey levels widened,
// 16-bit samples by their high byte, alpha dropped.
COLORREF ReferenceColour(const testsupport::LibpngPicture& reference, uint32_t x, uint32_t y) {
    const pngtest::Rgba c = reference.At(x, y);
    // RGB() puts red in the lowest byte, the layout PixelColor returns, so the two values can be
    // compared directly.
    return RGB(c.r, c.g, c.b);
}

// ASSERT_EQ needs a function returning void. On failure it leaves only this helper; the calling
// test goes on with whatever the image then holds.
void LoadBytes(TPNGObject& image, const Bytes& stream) {
    ASSERT_EQ(pngtest::LoadInto(image, stream), "");
}

// Every pixel value the buffers hold (indexes or colours, plus alpha), for spotting changes
// outside the pixel written.
std::vector<pngtest::Rgba> AllBufferValues(const TPNGObject& image) {
    // Values are stored row by row, so pixel (x, y) is at y * width + x; the write test below uses
    // this to find its pixel. The image needs a header, since HeaderChunk() throws without one.
    std::vector<pngtest::Rgba> values;
    const TChunkIHDR* header = image.HeaderChunk();
    for (uint32_t y = 0; y < header->HeaderFields.Height; ++y) {
        for (uint32_t x = 0; x < header->HeaderFields.Width; ++x) {
            // An image without an alpha plane gets -1, which no alpha byte can equal, so gaining
            // or losing the plane also counts as a change.
            const uint8_t* alpha = image.AlphaRow(static_cast<int32_t>(y));
            values.push_back(
                {static_cast<int>(pngtest::BufferPixel(image, x, y)), 0, 0, alpha ? alpha[x] : -1});
        }
    }
    return values;
}

TEST(PixelAccess, ColoursReadLikeLibpng) {
    struct Format {
        uint8_t colorType;
        uint8_t bitDepth;
    };
    // These are the fifteen combinations of colour type and bit depth that PNG allows.
    const Format formats[] = {{0, 1}, {0, 2}, {0, 4},  {0, 8}, {0, 16}, {3, 1}, {3, 2}, {3, 4},
                              {3, 8}, {2, 8}, {2, 16}, {6, 8}, {6, 16}, {4, 8}, {4, 16}};
    for (const Format& f : formats) {
        SCOPED_TRACE(testing::Message()
                     << "colour type " << int{f.colorType} << ", depth " << int{f.bitDepth});
        // A width of 11 makes rows end inside a byte at the low depths: 11 bits at depth 1, 22 at
        // depth 2 and 44 at depth 4. The last pixels test the handling of a partly used byte.
        pngtest::Picture picture = pngtest::MakePicture(11, 5, f.colorType, f.bitDepth);
        Bytes stream = pngtest::EncodePicture(picture, false, 0);
        testsupport::LibpngPicture reference;
        ASSERT_TRUE(testsupport::DecodeWithLibpng(stream, reference));
        TPNGObject image;
        LoadBytes(image, stream);
        for (uint32_t y = 0; y < picture.height; ++y) {
            for (uint32_t x = 0; x < picture.width; ++x) {
                // ASSERT stops at the first wrong pixel, so one faulty format does not report all
                // 55.
                ASSERT_EQ(image.PixelColor(static_cast<int32_t>(x), static_cast<int32_t>(y)),
                          ReferenceColour(reference, x, y))
                    << x << ", " << y;
            }
        }
    }
}

TEST(PixelAccess, OutsideTheImageReadsZeroAndWritesNothing) {
    TPNGObject image;
    LoadRows(image, 3, 8, 2, {Bytes(9, 0x77), Bytes(9, 0x77)});
    const std::vector<pngtest::Rgba> before = AllBufferValues(image);
    // The image is 3 x 2, so (3, 0) and (0, 2) are the first positions past its edges. INT_MIN and
    // INT_MAX catch a range check that does arithmetic on the coordinate before comparing it.
    const int32_t positions[][2] = {{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {INT_MIN, 0}, {0, INT_MAX}};
    for (const auto& p : positions) {
        SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
        EXPECT_EQ(image.PixelColor(p[0], p[1]), 0u);
        image.SetPixelColor(p[0], p[1], 0x123456);
        // Compares the whole buffers after each write, because a stray write could land in any row
        // or column.
        EXPECT_EQ(AllBufferValues(image), before);
    }
    // Without a header both calls must still return quietly, although HeaderChunk() throws on such
    // an image. Writing must not create any content either.
    TPNGObject empty;
    EXPECT_EQ(empty.PixelColor(0, 0), 0u);
    empty.SetPixelColor(0, 0, 0x123456);
    EXPECT_TRUE(empty.IsEmpty());
}

// The colour asked for, the stored value and the colour read back can all differ: grey 200 in a
// 1-bit image is stored as 1 and reads back as 255.
TEST(PixelAccess, WritesTheNearestValueIntoItsOwnBitsOnly) {
    struct Case {
        const char* name;
        uint8_t colorType;
        uint8_t bitDepth;
        Bytes row;  // packed samples of one row of 9 pixels
        Bytes chunks;
        int32_t x;
        TColor colour;
        uint32_t stored;  // index, or blue | green << 8 | red << 16
        COLORREF readBack;
    };
    const Bytes rgbRow(27, 0xAB);
    // Worked values: at 4-bit grey, level 0x33 is 3 * 17 and is stored as 3, and pixel 5 is the
    // low half of its byte, so the neighbour in the high half must survive. For grey with alpha,
    // (90 + 100 + 110) / 3 = 100. Of the 1-bit palette's white and red, red is nearer to black.
    // The system colour has to be turned into its RGB value before the palette is searched.
    const Case cases[] = {
        {"RGB",
         2,
         8,
         rgbRow,
         {},
         4,
         static_cast<TColor>(RGB(0x30, 0x20, 0x10)),
         0x302010,
         RGB(0x30, 0x20, 0x10)},
        {"RGBA keeps its alpha",
         6,
         8,
         Bytes(36, 0xAB),
         {},
         8,
         static_cast<TColor>(RGB(1, 2, 3)),
         0x010203,
         RGB(1, 2, 3)},
        {"palette entry 5 exactly", 3, 8, Bytes(9, 0), Chunk("PLTE", pngtest::TestPalette()), 3,
         static_cast<TColor>(RGB(15, 26, 37)), 5, RGB(15, 26, 37)},
        // Black is nearest to the unused entries 2..255; only 0 and 1 fit one bit.
        {"1-bit palette without black",
         3,
         1,
         {0x00, 0x00},
         Chunk("PLTE", {255, 255, 255, 255, 0, 0}),
         3,
         static_cast<TColor>(RGB(0, 0, 0)),
         1,
         RGB(255, 0, 0)},
        {"system colour resolved",
         3,
         1,
         {0x00, 0x00},
         Chunk("PLTE", {0, 0, 0, 255, 255, 255}),
         0,
         static_cast<TColor>(0x80000005u),
         1,
         RGB(255, 255, 255)},
        {"1-bit grey",
         0,
         1,
         {0x00, 0x00},
         {},
         7,
         static_cast<TColor>(RGB(200, 200, 200)),
         1,
         RGB(255, 255, 255)},
        {"4-bit grey",
         0,
         4,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {},
         5,
         static_cast<TColor>(RGB(0x33, 0x33, 0x33)),
         3,
         RGB(0x33, 0x33, 0x33)},
        {"8-bit grey",
         0,
         8,
         Bytes(9, 0),
         {},
         1,
         static_cast<TColor>(RGB(9, 9, 9)),
         9,
         RGB(9, 9, 9)},
        {"grey with alpha takes the mean level",
         4,
         8,
         Bytes(18, 0x40),
         {},
         2,
         static_cast<TColor>(RGB(90, 100, 110)),
         100,
         RGB(100, 100, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        // Both rows start out the same and only row 1 is written, so a write to the wrong row
        // shows up as two differences.
        LoadRows(image, 9, c.bitDepth, c.colorType, {c.row, c.row}, c.chunks);
        std::vector<pngtest::Rgba> expected = AllBufferValues(image);
        // Index 9 + x is pixel (x, 1) in an image nine pixels wide. Only the colour part of the
        // expected value changes, so the comparison also proves that the alpha byte stays as it
        // was.
        expected[9 + static_cast<size_t>(c.x)].r = static_cast<int>(c.stored);

        image.SetPixelColor(c.x, 1, c.colour);
        EXPECT_EQ(AllBufferValues(image), expected);
        EXPECT_EQ(image.PixelColor(c.x, 1), c.readBack);
    }
}

TEST(PixelAccess, PaletteIndexWithoutAnEntryRaises) {
    struct Case {
        const char* name;
        Bytes chunks;
    };
    const Case cases[] = {
        {"index 3 of two entries", Chunk("PLTE", {1, 2, 3, 4, 5, 6})},
        {"no palette chunk", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        // The two samples are index 0 and index 3. An index without an entry does not stop the
        // load; it matters only when the pixel's colour is asked for.
        LoadRows(image, 2, 8, 3, {{0, 3}}, c.chunks);
        try {
            // Pixel 1 holds index 3, while two entries allow only 0 and 1. The read raises instead
            // of returning the black that fills unused places in the colour table.
            image.PixelColor(1, 0);
            ADD_FAILURE() << "no EPngError";
        } catch (const EPngError& e) {
            EXPECT_EQ(e.Message(), kPngErrorNoSuchPaletteEntry);
        }
    }
}

TEST(PixelAccess, LogicalPaletteIsMadeOnceAndRenewedByANewLoad) {
    // Counting handles shows what identical pixels would hide: a palette created twice, or one
    // never deleted.
    const size_t baseline = LiveGdiObjectCount();
    {
        TPNGObject image;
        // Without a header there is no colour type to decide from, so this throws, whereas an RGB
        // image below simply gets a null palette.
        EXPECT_THROW(image.ObtainPalette(), EPNGHeaderNotPresent);
        LoadBytes(image, pngtest::EncodePicture(pngtest::MakePicture(4, 4, 2, 8), false, 0));
        const size_t loaded = LiveGdiObjectCount();
        EXPECT_EQ(image.ObtainPalette(), nullptr);
        // For RGB no handle may have been created on the way to the null result.
        EXPECT_EQ(LiveGdiObjectCount(), loaded);

        // Sixteen entries (3i, 5i + 1, 7i + 2); the 240 the file does not fill are black.
        LoadBytes(image, pngtest::EncodePicture(pngtest::MakePicture(4, 4, 3, 4), false, 0));
        const size_t palettedLoad = LiveGdiObjectCount();
        // The image owns this handle and deletes it at the next load, so it must not be used after
        // that point.
        HPALETTE first = image.ObtainPalette();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(image.ObtainPalette(), first);
        // Two requests add one handle: the palette is made on the first call and kept for later
        // ones, not made by the load itself.
        EXPECT_EQ(LiveGdiObjectCount(), palettedLoad + 1);
        for (uint32_t i = 0; i < 16; ++i) {
            EXPECT_EQ(GetNearestPaletteIndex(first, RGB(3 * i, 5 * i + 1, 7 * i + 2)), i);
        }
        // Entry 0 is (0, 1, 2), near to black but not equal, so the first exact match is entry 16,
        // the first unfilled one.
        EXPECT_EQ(GetNearestPaletteIndex(first, RGB(0, 0, 0)), 16u);

        // A new load drops the palette; the next one shows the new colour table, a grey ramp.
        LoadBytes(image, pngtest::EncodePicture(pngtest::MakePicture(4, 4, 0, 4), false, 0));
        EXPECT_EQ(image.LogicalPaletteHandle, nullptr);
        // The count is back to that of a loaded image without a palette, so the old handle was
        // really deleted and not merely forgotten.
        EXPECT_EQ(LiveGdiObjectCount(), palettedLoad);
        HPALETTE renewed = image.ObtainPalette();
        ASSERT_NE(renewed, nullptr);
        // Four-bit grey levels are spread in steps of 17: level 1 is 0x11 and level 14 is 0xEE. A
        // palette left over from the previous image would not give these indexes.
        EXPECT_EQ(GetNearestPaletteIndex(renewed, RGB(0x11, 0x11, 0x11)), 1u);
        EXPECT_EQ(GetNearestPaletteIndex(renewed, RGB(0xEE, 0xEE, 0xEE)), 14u);
        EXPECT_EQ(LiveGdiObjectCount(), palettedLoad + 1);
    }
    // The image deletes its palette with its buffers.
    EXPECT_EQ(LiveGdiObjectCount(), baseline);
}

}  // namespace
