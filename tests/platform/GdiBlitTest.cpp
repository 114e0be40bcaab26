// Block transfers and stretches between the drawing layer's bitmaps: raster operations, the
// monochrome rules by context colours, nearest-pixel sampling, mirroring and clipping.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/platform/GdiTestDib.h"

using gditest::Rgb;
using gditest::RgbOfWord;
using gditest::Surface;
using gditest::TestDib;

namespace {

// Small surfaces are given known colour words, one transfer is made, and the destination is read
// back pixel by pixel. Destinations are often filled with this colour first, so that pixels a call
// left alone can be told from pixels it drew. Numbered sources show which source pixel was
// sampled, and monochrome surfaces are compared as strings of bits. The parameterised suites
// derive from the common fixture, so its handle count is checked for each of their cases too.
constexpr uint32_t kUntouched = 0x00ABCDEF;

// Every test checks that it gave back every handle it made.
class GdiBlitTest : public ::testing::Test {
protected:
    // Surfaces are locals of the test body and have been destroyed by the time this runs, so
    // anything still counted was left behind.
    void TearDown() override { EXPECT_EQ(LiveGdiObjectCount(), live_); }
    size_t live_ = LiveGdiObjectCount();
};

// A 4 x 4 source whose pixel n = 4 * y + x has the colour word 0x100000 + n.
void FillNumbered(Surface& s, int32_t width, int32_t height) {
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The number follows the width passed in, so a 4 x 1 surface gets 0 to 3.
            s.Word(x, y) = 0x100000u + static_cast<uint32_t>(y * width + x);
        }
    }
}

// Which numbered source pixel each destination pixel shows, -1 where it was left alone.
std::vector<int> ShownNumbers(Surface& dest, int32_t width, int32_t height) {
    std::vector<int> shown;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t w = dest.Word(x, y) & 0xFFFFFF;
            // The fill colour must not fall among the numbered words, or a drawn pixel would be
            // taken for an untouched one.
            shown.push_back(w == kUntouched ? -1 : static_cast<int>(w - 0x100000));
        }
    }
    return shown;
}

TEST_F(GdiBlitTest, ColourToMonochromeMarksTheSourceBackgroundColour) {
    // Pixel words hold red in the high byte of the three, while RGB() puts red in the low one. The
    // same colour is 0x336699 here and 0x996633 as the COLORREF set below.
    const uint32_t key = 0x336699;  // red 33, green 66, blue 99
    Surface image(3, 2);
    image.Word(0, 0) = key;
    image.Word(1, 0) = key - 1;  // one step of blue away: not the key
    image.Word(2, 0) = key;
    image.Word(0, 1) = 0;
    image.Word(1, 1) = 0xFF000000u | key;  // the fourth byte plays no part
    image.Word(2, 1) = 0xFFFFFF;
    Surface mask(CreateBitmap(3, 2, 1, 1, nullptr), 3, 2);
    ASSERT_TRUE(image.Valid() && mask.Valid());
    // On the way from colour to monochrome, the source context's background colour is the key:
    // pixels equal to it become 1, others 0.
    SetBkColor(image.Dc(), RGB(0x33, 0x66, 0x99));
    SetBkColor(mask.Dc(), RGB(0, 0, 0));  // the destination's colour does not count

    ASSERT_TRUE(BitBlt(mask.Dc(), 0, 0, 3, 2, image.Dc(), 0, 0, SRCCOPY));
    // The key sits at both ends of the first row and in the middle of the second, which gives 101
    // and 010.
    EXPECT_EQ(mask.MonoBits(), "101/010");

    // And back: 0 bits take the destination's text colour, 1 bits its background colour.
    Surface colour(3, 2);
    colour.Fill(kUntouched);
    SetTextColor(colour.Dc(), RGB(1, 2, 3));
    SetBkColor(colour.Dc(), RGB(250, 251, 252));
    // The mask's own text colour is set to something else, so a transfer that took the colours
    // from the source context would be noticed.
    SetTextColor(mask.Dc(), RGB(9, 9, 9));
    ASSERT_TRUE(BitBlt(colour.Dc(), 0, 0, 3, 2, mask.Dc(), 0, 0, SRCCOPY));
    const Rgb zero{1, 2, 3}, one{250, 251, 252};
    std::vector<Rgb> expected = {one, zero, one, zero, one, zero};
    EXPECT_EQ(colour.Colors(), expected);
}

// Pixel x has index x, and entries 0 and 2 share the key colour. Comparing colours gives 1010,
// whereas comparing with the first matching index would give 1000.
TEST_F(GdiBlitTest, IndexedSourceMatchesTheKeyByColourNotByIndex) {
    TestDib dib(4, 1, 8, true);
    dib.SetColor(0, Rgb{10, 20, 30});
    dib.SetColor(1, Rgb{40, 50, 60});
    dib.SetColor(2, Rgb{10, 20, 30});  // the key colour a second time
    for (int32_t x = 0; x < 4; ++x) {
        dib.SetValue(x, 0, static_cast<uint32_t>(x));
    }
    Surface image(dib);
    Surface mask(CreateBitmap(4, 1, 1, 1, nullptr), 4, 1);
    SetBkColor(image.Dc(), RGB(10, 20, 30));
    ASSERT_TRUE(BitBlt(mask.Dc(), 0, 0, 4, 1, image.Dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(mask.MonoBits(), "1010");
}

// One raster operation with its results for a colour transfer and for a monochrome one. The name
// becomes part of the test's name.
struct RopCase {
    const char* name;
    uint32_t rop;
    uint32_t colourResult;   // for source 0xF0F00F over destination 0x3C3CC3
    const char* monoResult;  // for source 0011 over destination 0101
};

class RasterOps : public GdiBlitTest, public ::testing::WithParamInterface<RopCase> {};

TEST_P(RasterOps, CombineSourceAndDestinationBitwise) {
    const RopCase& c = GetParam();
    Surface source(1, 1), dest(1, 1);
    source.Word(0, 0) = 0xF0F00F;
    dest.Word(0, 0) = 0x3C3CC3;
    ASSERT_TRUE(BitBlt(dest.Dc(), 0, 0, 1, 1, source.Dc(), 0, 0, c.rop));
    // The fourth byte is masked off because the table states no expectation for it.
    EXPECT_EQ(dest.Word(0, 0) & 0xFFFFFF, c.colourResult);

    // The leftmost pixel is the highest bit, so 0x30 holds 0011 in its upper four bits and 0x50
    // holds 0101. The second byte fills the row up to 16 bits.
    const uint8_t sourceBits[2] = {0x30, 0}, destBits[2] = {0x50, 0};
    Surface monoSource(CreateBitmap(4, 1, 1, 1, sourceBits), 4, 1);
    Surface monoDest(CreateBitmap(4, 1, 1, 1, destBits), 4, 1);
    ASSERT_TRUE(BitBlt(monoDest.Dc(), 0, 0, 4, 1, monoSource.Dc(), 0, 0, c.rop));
    EXPECT_EQ(monoDest.MonoBits(), c.monoResult);
}

// The colour results can be worked out byte by byte. For SourceAnd, F0 & 3C = 30 twice and 0F & C3
// = 03, which makes 0x303003; for SourcePaint the bytes are FC, FC and CF.
const RopCase kRops[] = {
    {"SourceCopy", SRCCOPY, 0xF0F00F, "0011"},
    {"NotSourceCopy", NOTSRCCOPY, 0x0F0FF0, "1100"},
    {"SourceAnd", SRCAND, 0x303003, "0001"},
    {"SourcePaint", SRCPAINT, 0xFCFCCF, "0111"},
};

// GoogleTest needs parameter names that are unique and free of spaces and punctuation, hence the
// run-together words in the table.
INSTANTIATE_TEST_SUITE_P(Rops, RasterOps, ::testing::ValuesIn(kRops),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(GdiBlitTest, UnknownRasterOperationChangesNothing) {
    Surface source(1, 1), dest(1, 1);
    source.Word(0, 0) = 0x112233;
    dest.Word(0, 0) = kUntouched;
    const uint32_t kDestinationOnly = 0x00AA0029;
    // The false result is the telling part: an operation that merely keeps the destination would
    // leave the same pixel behind.
    EXPECT_FALSE(BitBlt(dest.Dc(), 0, 0, 1, 1, source.Dc(), 0, 0, kDestinationOnly));
    EXPECT_EQ(dest.Word(0, 0), kUntouched);
}

struct StretchCase {
    const char* name;
    // The extents may be negative, in which case the rectangle runs backwards from its starting
    // edge. One negative extent per axis mirrors the image, and two cancel out.
    int32_t x, y, width, height;
    int32_t xSrc, ySrc, srcWidth, srcHeight;
    // Sixteen values in row order, with -1 for a destination pixel that must keep its fill.
    std::vector<int> shown;  // numbered source pixel per pixel of a 4 x 4 destination
};

class Stretches : public GdiBlitTest, public ::testing::WithParamInterface<StretchCase> {};

TEST_P(Stretches, ShowTheExpectedSourcePixels) {
    const StretchCase& c = GetParam();
    Surface source(4, 4), dest(4, 4);
    FillNumbered(source, 4, 4);
    dest.Fill(kUntouched);
    // Success is required in the cases that draw nothing as well: an empty extent or a source
    // lying wholly outside is not an error.
    ASSERT_TRUE(StretchBlt(dest.Dc(), c.x, c.y, c.width, c.height, source.Dc(), c.xSrc, c.ySrc,
                           c.srcWidth, c.srcHeight, SRCCOPY));
    EXPECT_EQ(ShownNumbers(dest, 4, 4), c.shown);
}

// Source pixel n lies at column n % 4 of row n / 4. Halving samples columns and rows 0 and 2, so
// the second drawn row starts with 8 and 10. Clipped at the top left, destination (0, 0) is the
// second pixel both ways and shows source (1, 1), number 5. The huge extents would overflow 32-bit
// products, and INT_MIN has no positive counterpart in 32 bits, so both need wider arithmetic.
const StretchCase kStretches[] = {
    {"Identity", 0, 0, 4, 4, 0, 0, 4, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {"HalfSizeSamplesRowsAndColumnsZeroAndTwo",
     0,
     0,
     2,
     2,
     0,
     0,
     4,
     4,
     {0, 2, -1, -1, 8, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    {"DoubleSize", 0, 0, 4, 4, 0, 0, 2, 2, {0, 0, 1, 1, 0, 0, 1, 1, 4, 4, 5, 5, 4, 4, 5, 5}},
    {"MirroredByNegativeDestinationWidth",
     4,
     0,
     -4,
     4,
     0,
     0,
     4,
     4,
     {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12}},
    {"FlippedByNegativeSourceHeight",
     0,
     0,
     4,
     4,
     0,
     4,
     4,
     -4,
     {12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3}},
    {"BothExtentsNegativeStayUpright",
     4,
     0,
     -4,
     4,
     4,
     0,
     -4,
     4,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {"ClippedAtTheTopLeft",
     -1,
     -1,
     2,
     2,
     0,
     0,
     2,
     2,
     {5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    {"ClippedAtTheBottomRight",
     3,
     3,
     2,
     2,
     0,
     0,
     2,
     2,
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0}},
    {"SourcePartlyOutside",
     0,
     0,
     3,
     3,
     2,
     2,
     3,
     3,
     {10, 11, -1, -1, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    {"SourceWhollyOutside",
     0,
     0,
     4,
     4,
     4,
     0,
     4,
     4,
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    {"HugeExtentsAreClipped",
     -1000000000,
     -1000000000,
     2000000000,
     2000000000,
     0,
     0,
     1,
     1,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"MostNegativeExtent",
     4,
     4,
     INT_MIN,
     INT_MIN,
     0,
     0,
     1,
     1,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"EmptyExtentDrawsNothing",
     0,
     0,
     0,
     4,
     0,
     0,
     4,
     4,
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
};

INSTANTIATE_TEST_SUITE_P(Geometry, Stretches, ::testing::ValuesIn(kStretches),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(GdiBlitTest, MonochromeClippingKeepsNeighbouringBits) {
    // Nine pixels wide: the last pixel sits alone in the row's second byte.
    const uint8_t ones[4] = {0xFF, 0x80, 0xFF, 0x80};
    // Each row is two bytes long, and 0xFF followed by 0x80 sets exactly its nine pixels.
    Surface mask(CreateBitmap(9, 2, 1, 1, ones), 9, 2);
    Surface black(1, 1);
    black.Word(0, 0) = 0;
    // With white as the key, the black source pixel does not match and is written as 0.
    SetBkColor(black.Dc(), RGB(255, 255, 255));
    // The rectangle covers columns 7 to 11 and rows 1 to 5, of which columns 7 and 8 of row 1
    // remain after clipping. They are the last bit of one byte and the first of the next, so both
    // bytes have bits to preserve.
    ASSERT_TRUE(StretchBlt(mask.Dc(), 7, 1, 5, 5, black.Dc(), 0, 0, 1, 1, SRCCOPY));
    EXPECT_EQ(mask.MonoBits(), "111111111/111111100");
}

TEST_F(GdiBlitTest, OverlappingTransferWithinOneBitmapReadsTheOldPixels) {
    Surface s(4, 1);
    FillNumbered(s, 4, 1);
    ASSERT_TRUE(BitBlt(s.Dc(), 1, 0, 3, 1, s.Dc(), 0, 0, SRCCOPY));
    // Copying in place from left to right would spread pixel 0 over the whole row and give 0, 0,
    // 0, 0.
    EXPECT_EQ(ShownNumbers(s, 4, 1), (std::vector<int>{0, 0, 1, 2}));
}

// The colour-key drawing of the codec: a monochrome mask made by stretching the image to the
// destination's size is stretched back over the image and the image stretched again. Whatever
// the two sizes, every destination pixel must show the stretched image, except where that
// pixel has the key colour, where the destination keeps what it had.
struct MaskCase {
    // The image's size first, then the size it is drawn at.
    int32_t imageWidth, imageHeight, width, height;
};

class MaskAlignment : public GdiBlitTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskAlignment, KeyedDrawingKeepsTheDestinationExactlyUnderTheKey) {
    const MaskCase& c = GetParam();
    const uint32_t key = 0x00FF00;
    Surface image(c.imageWidth, c.imageHeight), dest(c.width, c.height);
    // A fixed seed gives the same picture on each run, so a failing pixel can be reproduced. The
    // unsigned multiplication below wraps by design.
    uint32_t seed = 12345;
    for (int32_t y = 0; y < c.imageHeight; ++y) {
        for (int32_t x = 0; x < c.imageWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            // About a third of the pixels get the key. The others have the low bit of each channel
            // set, so their red and blue are not zero and they cannot equal the key 0x00FF00 by
            // chance.
            image.Word(x, y) = (seed >> 16) % 3 == 0 ? key : (seed & 0xFFFFFF) | 0x010101;
        }
    }
    for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
            // Each destination pixel has its own word, so one that was kept but moved would be
            // noticed too.
            dest.Word(x, y) = 0x800000u + static_cast<uint32_t>(y * c.width + x);
        }
    }
    // What a plain stretch of the image shows, and so what the keyed drawing must show.
    Surface plain(c.width, c.height);
    // This has to happen before the keyed drawing, which blackens parts of the image itself.
    ASSERT_TRUE(StretchBlt(plain.Dc(), 0, 0, c.width, c.height, image.Dc(), 0, 0, c.imageWidth,
                           c.imageHeight, SRCCOPY));
    std::vector<uint32_t> expected;
    for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
            uint32_t p = plain.Word(x, y) & 0xFFFFFF;
            // The old destination is recorded now because the last transfer overwrites it.
            expected.push_back(p == key ? dest.Word(x, y) : p);
        }
    }

    Surface keyMask(CreateBitmap(c.width, c.height, 1, 1, nullptr), c.width, c.height);
    Surface opaqueMask(CreateBitmap(c.width, c.height, 1, 1, nullptr), c.width, c.height);
    Surface work(CreateCompatibleBitmap(dest.Dc(), c.width, c.height), c.width, c.height);
    // With the key as the image's background colour, the stretch below sets mask bits to 1 where
    // the sampled pixel has the key.
    SetBkColor(image.Dc(), RGB(0, 0xFF, 0));
    StretchBlt(keyMask.Dc(), 0, 0, c.width, c.height, image.Dc(), 0, 0, c.imageWidth, c.imageHeight,
               SRCCOPY);
    // The image becomes a destination for the opaque mask further down, and then its background
    // colour is what the 1 bits turn into. White leaves a pixel unchanged under SRCAND; with the
    // key still set, colours would be damaged.
    SetBkColor(image.Dc(), RGB(255, 255, 255));
    // The inverse mask has 1 where the image is to be seen.
    BitBlt(opaqueMask.Dc(), 0, 0, c.width, c.height, keyMask.Dc(), 0, 0, NOTSRCCOPY);
    BitBlt(work.Dc(), 0, 0, c.width, c.height, dest.Dc(), 0, 0, SRCCOPY);
    // The mask's 1 bits become the work context's background colour and its 0 bits the text
    // colour, by default white and black. The old destination survives under the key and is
    // cleared to black elsewhere.
    BitBlt(work.Dc(), 0, 0, c.width, c.height, keyMask.Dc(), 0, 0, SRCAND);
    // The mask goes back to the image's size to blacken its key pixels. From 4 x 4 to 2 x 2, the
    // mask samples image columns 0 and 2; stretched back, its columns cover 0 to 1 and 2 to 3. The
    // next stretch samples 0 and 2 again and so meets the mask bits made from those very pixels.
    StretchBlt(image.Dc(), 0, 0, c.imageWidth, c.imageHeight, opaqueMask.Dc(), 0, 0, c.width,
               c.height, SRCAND);
    // At each pixel one side of the OR is now black, so it joins the two pictures without mixing
    // their colours. This stretch must sample exactly as the first one did.
    StretchBlt(work.Dc(), 0, 0, c.width, c.height, image.Dc(), 0, 0, c.imageWidth, c.imageHeight,
               SRCPAINT);
    BitBlt(dest.Dc(), 0, 0, c.width, c.height, work.Dc(), 0, 0, SRCCOPY);

    for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
            EXPECT_EQ(dest.Word(x, y) & 0xFFFFFF, expected[static_cast<size_t>(y * c.width + x)])
                << "pixel " << x << "," << y;
        }
    }
}

// The pairs cover shrinking, growing, one axis each way, single rows and pixels, and equal sizes.
// Uneven ratios such as 5 to 3 are where differing rounding between the two directions would show.
INSTANTIATE_TEST_SUITE_P(Sizes, MaskAlignment,
                         ::testing::Values(MaskCase{4, 4, 2, 2}, MaskCase{3, 3, 2, 2},
                                           MaskCase{5, 3, 3, 7}, MaskCase{2, 2, 5, 5},
                                           MaskCase{7, 1, 3, 1}, MaskCase{1, 1, 3, 2},
                                           MaskCase{6, 4, 4, 6}, MaskCase{9, 7, 4, 3},
                                           MaskCase{3, 5, 8, 11}, MaskCase{5, 5, 5, 5}),
                         [](const auto& param) {
                             const MaskCase& c = param.param;
                             // Gives names such as 4x4To2x2, which differ as long as no pair of
                             // sizes is listed twice.
                             return std::to_string(c.imageWidth) + "x" +
                                    std::to_string(c.imageHeight) + "To" + std::to_string(c.width) +
                                    "x" + std::to_string(c.height);
                         });

TEST_F(GdiBlitTest, StretchDIBitsDrawsTheDescriptionUpright) {
    for (bool topDown : {false, true}) {
        TestDib dib(3, 2, 24, topDown);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 3; ++x) {
                // The word is a red level that differs for each pixel: 1 to 3 in the first row and
                // 11 to 13 in the second. A swapped row or column therefore shows as a wrong
                // colour.
                dib.SetValue(x, y, 0x010000u * static_cast<uint32_t>(10 * y + x + 1));
            }
        }
        Surface dest(6, 4);
        dest.Fill(kUntouched);
        // The mode is chosen explicitly so that the test states which one it relies on. The value
        // 4 expected from the call is the number of destination rows, not the two rows of the
        // source.
        SetStretchBltMode(dest.Dc(), COLORONCOLOR);
        // Double size: each source pixel covers a 2 x 2 block.
        ASSERT_EQ(StretchDIBits(dest.Dc(), 0, 0, 6, 4, 0, 0, 3, 2, dib.pixels.data(), &dib.info,
                                DIB_RGB_COLORS, SRCCOPY),
                  4);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                // Halving the destination coordinates gives the source pixel: (5, 3) shows (2, 1),
                // whichever way the rows are stored.
                EXPECT_EQ(RgbOfWord(dest.Word(x, y)), dib.Color(x / 2, y / 2))
                    << (topDown ? "top-down " : "bottom-up ") << x << "," << y;
            }
        }
    }
}

TEST_F(GdiBlitTest, StretchDIBitsMeasuresABottomUpSourceFromItsBottomRow) {
    for (bool topDown : {false, true}) {
        TestDib dib(1, 3, 24, topDown);
        for (int32_t y = 0; y < 3; ++y) {
            // Row y is counted from the top of the picture in both layouts, so 0x100000 is the top
            // row and 0x100002 the bottom one.
            dib.SetValue(0, y, 0x100000u + static_cast<uint32_t>(y));
        }
        Surface dest(1, 1);
        ASSERT_EQ(StretchDIBits(dest.Dc(), 0, 0, 1, 1, 0, 0, 1, 1, dib.pixels.data(), &dib.info,
                                DIB_RGB_COLORS, SRCCOPY),
                  1);
        // Source rectangle (0, 0, 1, 1) is the bottom row of a bottom-up description and the
        // top row of a top-down one.
        EXPECT_EQ(dest.Word(0, 0), topDown ? 0x100000u : 0x100002u);
    }
}

TEST_F(GdiBlitTest, StretchDIBitsShowsIndexedPixelsThroughTheirTable) {
    TestDib dib(2, 1, 1);
    dib.SetColor(0, Rgb{200, 0, 0});
    dib.SetColor(1, Rgb{0, 0, 200});
    // Pixel 0 is not set and keeps index 0, so the row reads red, blue before mirroring.
    dib.SetValue(1, 0, 1);
    Surface dest(4, 1);
    dest.Fill(kUntouched);
    // Mirrored as well: a negative destination width puts the last column first.
    ASSERT_EQ(StretchDIBits(dest.Dc(), 4, 0, -4, 1, 0, 0, 2, 1, dib.pixels.data(), &dib.info,
                            DIB_RGB_COLORS, SRCCOPY),
              1);
    std::vector<Rgb> expected = {{0, 0, 200}, {0, 0, 200}, {200, 0, 0}, {200, 0, 0}};
    EXPECT_EQ(dest.Colors(), expected);
}

TEST_F(GdiBlitTest, StretchModeIsKeptPerContext) {
    Surface s(1, 1);
    // The call returns the previous mode, which also shows that a new context starts with
    // BLACKONWHITE.
    EXPECT_EQ(SetStretchBltMode(s.Dc(), COLORONCOLOR), BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(s.Dc(), WHITEONBLACK), COLORONCOLOR);
    // Zero is not a mode. It is refused with 0, and the next call shows that WHITEONBLACK was
    // still in force.
    EXPECT_EQ(SetStretchBltMode(s.Dc(), 0), 0);
    EXPECT_EQ(SetStretchBltMode(s.Dc(), BLACKONWHITE), WHITEONBLACK);
}

TEST_F(GdiBlitTest, CompatibleBitmapFollowsTheContextsBitmap) {
    HDC screen = GetDC(nullptr);
    HDC empty = CreateCompatibleDC(screen);
    Surface colour(1, 1);
    Surface mono(CreateBitmap(1, 1, 1, 1, nullptr), 1, 1);
    // The depth follows the bitmap selected in the context. A new memory context without one
    // counts as monochrome, so a colour work bitmap has to be made from the screen or from a
    // context that holds a colour bitmap.
    struct {
        const char* name;
        HDC dc;
        uint16_t bits;
    } cases[] = {{"screen", screen, 32},
                 {"memory context without a bitmap", empty, 1},
                 {"context holding a colour bitmap", colour.Dc(), 32},
                 {"context holding a monochrome bitmap", mono.Dc(), 1}};
    for (const auto& c : cases) {
        HBITMAP made = CreateCompatibleBitmap(c.dc, 3, 2);
        BITMAP record{};
        ASSERT_EQ(GetObjectA(made, sizeof(record), &record), static_cast<int>(sizeof(record)))
            << c.name;
        EXPECT_EQ(record.bmBitsPixel, c.bits) << c.name;
        EXPECT_EQ(record.bmWidth, 3) << c.name;
        EXPECT_EQ(record.bmHeight, 2) << c.name;
        DeleteObject(made);
    }
    // An extent of zero gives no bitmap at all, so there is nothing to delete here.
    EXPECT_EQ(CreateCompatibleBitmap(screen, 0, 2), nullptr);
    DeleteDC(empty);
    ReleaseDC(nullptr, screen);
}

TEST_F(GdiBlitTest, CreateBitmapReadsWordAlignedRowsFromTheTop) {
    // Three pixels need one byte, but rows are padded to two. 0xA0 starts with 101 and 0x40 with
    // 010; if the padding were read as a row, the second one would be 111.
    const uint8_t rows[4] = {0xA0, 0xFF, 0x40, 0x00};  // second byte of each row is padding
    Surface mono(CreateBitmap(3, 2, 1, 1, rows), 3, 2);
    EXPECT_EQ(mono.MonoBits(), "101/010");
}

TEST_F(GdiBlitTest, NearestPaletteIndex) {
    LOGPALETTE logical{};
    logical.palVersion = 0x300;
    logical.palNumEntries = 8;
    for (uint8_t i = 0; i < 8; ++i) {
        // The reds run 0, 30, 60 and so on up to 210.
        logical.palPalEntry[i] = PALETTEENTRY{static_cast<uint8_t>(30 * i), 0, 0, 0};
    }
    // Entry 6 loses its 180 and becomes 150 as well, so a search for 150 has two exact matches and
    // must return the lower index.
    logical.palPalEntry[6] = logical.palPalEntry[5];  // a later twin of entry 5
    HPALETTE palette = CreatePalette(&logical);
    ASSERT_NE(palette, nullptr);
    // The midpoint between entries 1 and 2 is 45: red 44 is 14 away from 30 and 16 from 60, while
    // 46 is the other way round. Red 255 lies beyond the table and gets the last entry, 210.
    struct {
        COLORREF colour;
        uint32_t index;
    } cases[] = {{RGB(150, 0, 0), 5}, {RGB(0, 0, 0), 0},   {RGB(44, 0, 0), 1},
                 {RGB(46, 0, 0), 2},  {RGB(255, 0, 0), 7}, {RGB(150, 3, 4), 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetNearestPaletteIndex(palette, c.colour), c.index) << std::hex << c.colour;
    }
    DeleteObject(palette);
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(0, 0, 0)), 0xFFFFFFFFu);

    logical.palVersion = 0x200;
    EXPECT_EQ(CreatePalette(&logical), nullptr);
    logical.palVersion = 0x300;
    // One more than the 256 entries a palette may have, with the version valid again so that the
    // count alone is the reason for refusal.
    logical.palNumEntries = 257;
    EXPECT_EQ(CreatePalette(&logical), nullptr);
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
}

TEST_F(GdiBlitTest, DeletedAndUnknownHandlesAreRefusedEverywhere) {
    HDC screen = GetDC(nullptr);
    Surface live(2, 2);
    live.Fill(kUntouched);
    // These handles were valid once, unlike the made-up number below. A lookup has to reject both
    // kinds.
    HDC goneDc = CreateCompatibleDC(screen);
    HBITMAP goneBitmap = CreateCompatibleBitmap(screen, 2, 2);
    ASSERT_TRUE(DeleteDC(goneDc));
    ASSERT_TRUE(DeleteObject(goneBitmap));
    HDC bogusDc = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x1234));
    TestDib dib(2, 2, 24);

    // Refusal looks different from call to call: false, zero, a null handle, or 0xFFFFFFFF from
    // the colour setters, where 0 would be a valid former colour.
    for (HDC bad : {goneDc, bogusDc}) {
        EXPECT_FALSE(BitBlt(bad, 0, 0, 2, 2, live.Dc(), 0, 0, SRCCOPY));
        EXPECT_FALSE(BitBlt(live.Dc(), 0, 0, 2, 2, bad, 0, 0, SRCCOPY));
        EXPECT_FALSE(StretchBlt(live.Dc(), 0, 0, 2, 2, bad, 0, 0, 1, 1, SRCCOPY));
        EXPECT_EQ(StretchDIBits(bad, 0, 0, 2, 2, 0, 0, 2, 2, dib.pixels.data(), &dib.info,
                                DIB_RGB_COLORS, SRCCOPY),
                  0);
        EXPECT_EQ(SelectObject(bad, live.Bitmap()), nullptr);
        EXPECT_EQ(SetBkColor(bad, 0), 0xFFFFFFFFu);
        EXPECT_EQ(SetTextColor(bad, 0), 0xFFFFFFFFu);
        EXPECT_EQ(SetStretchBltMode(bad, COLORONCOLOR), 0);
        EXPECT_EQ(CreateCompatibleDC(bad), nullptr);
        EXPECT_EQ(CreateCompatibleBitmap(bad, 2, 2), nullptr);
        EXPECT_EQ(CreateDIBitmap(bad, &dib.info.bmiHeader, CBM_INIT, dib.pixels.data(), &dib.info,
                                 DIB_RGB_COLORS),
                  nullptr);
        EXPECT_FALSE(DeleteDC(bad));
    }
    BITMAP record{};
    // The failed selection must not displace the bitmap that is already in the context, which the
    // transfer at the end still needs.
    EXPECT_EQ(SelectObject(live.Dc(), goneBitmap), nullptr);
    EXPECT_EQ(GetObjectA(goneBitmap, sizeof(record), &record), 0);
    EXPECT_FALSE(DeleteObject(goneBitmap));
    EXPECT_FALSE(DeleteObject(live.Dc()));  // contexts go with DeleteDC only
    // The screen's context is not ours to delete.
    EXPECT_FALSE(DeleteDC(screen));
    // The live surface was never touched by any of the refused calls.
    EXPECT_EQ(live.Word(1, 1), kUntouched);
    // A valid call still succeeds after the refusals, so they left the live context usable.
    EXPECT_TRUE(BitBlt(live.Dc(), 0, 0, 1, 1, live.Dc(), 1, 1, SRCCOPY));
    ReleaseDC(nullptr, screen);
}

TEST_F(GdiBlitTest, TransfersNeedABitmapInBothContexts) {
    HDC screen = GetDC(nullptr);
    // A fresh memory context has no drawable bitmap until one is selected, so it can serve neither
    // as destination nor as source. The screen's context is refused as a destination in the same
    // way.
    HDC empty = CreateCompatibleDC(screen);
    Surface s(1, 1);
    EXPECT_FALSE(BitBlt(empty, 0, 0, 1, 1, s.Dc(), 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(s.Dc(), 0, 0, 1, 1, empty, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(screen, 0, 0, 1, 1, s.Dc(), 0, 0, SRCCOPY));
    // A bitmap deleted while selected leaves its context empty, not dangling.
    HBITMAP doomed = CreateCompatibleBitmap(screen, 1, 1);
    SelectObject(empty, doomed);
    DeleteObject(doomed);
    EXPECT_FALSE(BitBlt(empty, 0, 0, 1, 1, s.Dc(), 0, 0, SRCCOPY));
    DeleteDC(empty);
    ReleaseDC(nullptr, screen);
}

}  // namespace
