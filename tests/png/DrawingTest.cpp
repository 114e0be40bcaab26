// Drawing a PNG image onto the canvas of a 32-bit bitmap: stretched as it is, through a colour
// key, or blended by alpha, with the rectangle scaled, mirrored or empty. Every draw must give
// back all the drawing handles it made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/GdiObjects.h"
#include "platform/TBitmap.h"
#include "png/DrawColorKeyed.h"
#include "png/PngExceptions.h"
#include "png/PngTestSupport.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"

namespace {

using pngtest::Bytes;
using pngtest::Chunk;
using pngtest::Concat;
using pngtest::LoadRows;

// Draws small images, built in memory row by row, onto a 32-bit canvas filled with a known colour,
// then compares every canvas pixel with an expected list. PaintOnCanvas is tested as the entry
// that picks a way of drawing from the image's transparency kind, while DrawBlended and
// DrawColorKeyed are also called directly to pin down one way. Most draws run inside
// ExpectNoHandleLeft, which compares the count of live drawing handles before and after. A
// Canvas32 must therefore be built before the counted action starts.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// A 32-bit bitmap filled with one colour, drawn on through its canvas.
class Canvas32 {
public:
    Canvas32(int32_t width, int32_t height, COLORREF fill) {
        bitmap_.SetPixelFormat(TPixelFormat::pf32bit);
        bitmap_.SetSize(width, height);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                Set(x, y, fill);
            }
        }
        bitmap_.Canvas().Handle();  // the canvas's context exists before handles are counted
    }

    TCanvas& Canvas() { return bitmap_.Canvas(); }
    HDC Dc() { return bitmap_.Canvas().Handle(); }

    COLORREF At(int32_t x, int32_t y) const {
        // A 32-bit pixel lies in memory as blue, green, red and a fourth byte, while a COLORREF
        // has red in its lowest byte, hence the reversed indexes. The fourth byte is not read, so
        // comparisons ignore whatever a draw leaves there.
        const uint8_t* p = bitmap_.ScanLine(y) + 4 * x;
        return RGB(p[2], p[1], p[0]);
    }
    void Set(int32_t x, int32_t y, COLORREF color) {
        uint8_t* p = bitmap_.ScanLine(y) + 4 * x;
        p[0] = static_cast<uint8_t>(color >> 16);
        p[1] = static_cast<uint8_t>(color >> 8);
        p[2] = static_cast<uint8_t>(color);
    }
    // The whole picture, row by row.
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> out;
        for (int32_t y = 0; y < bitmap_.Height(); ++y) {
            for (int32_t x = 0; x < bitmap_.Width(); ++x) {
                out.push_back(At(x, y));
            }
        }
        return out;
    }

private:
    TBitmap bitmap_;
};

// Fails the test when the action leaves drawing handles behind.
template <class Action>
void ExpectNoHandleLeft(Action action) {
    // The check runs only if the action returns normally. An action that is expected to throw must
    // catch the exception inside itself, or the counts are not compared.
    size_t before = LiveGdiObjectCount();
    action();
    EXPECT_EQ(LiveGdiObjectCount(), before);
}

Bytes Rgb(COLORREF c) {
    // Gives the bytes in PNG order. RGB(10, 20, 30) is 0x1E140A, so the low byte gives 10, the
    // next 20 and the third 30.
    return {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)};
}

Bytes Rgba(COLORREF c, uint8_t alpha) {
    return Concat({Rgb(c), Bytes{alpha}});
}

// A palette chunk of the colours.
Bytes Palette(std::initializer_list<COLORREF> colours) {
    Bytes data;
    for (COLORREF c : colours) {
        Bytes rgb = Rgb(c);
        data.insert(data.end(), rgb.begin(), rgb.end());
    }
    return Chunk("PLTE", data);
}

TEST(Drawing, OpaqueImageOneToOneAndTwiceItsSize) {
    const COLORREF a = RGB(10, 20, 30), b = RGB(40, 50, 60), c = RGB(70, 80, 90),
                   d = RGB(100, 110, 120);
    TPNGObject image;
    LoadRows(image, 2, 8, 2, {Concat({Rgb(a), Rgb(b)}), Concat({Rgb(c), Rgb(d)})});
    // Makes sure the draws below take the plain stretching path, with neither key nor alpha
    // involved.
    ASSERT_EQ(image.TransparencyKind(), tkNone);

    Canvas32 same(4, 3, kWhite);
    // Right and bottom are exclusive, so this rectangle is 2 x 2, the image's own size, and the
    // border around it must stay white.
    ExpectNoHandleLeft([&] { image.PaintOnCanvas(same.Canvas(), TRect{1, 1, 3, 3}); });
    EXPECT_EQ(same.Pixels(), (std::vector<COLORREF>{kWhite, kWhite, kWhite, kWhite,  //
                                                    kWhite, a, b, kWhite,            //
                                                    kWhite, c, d, kWhite}));

    Canvas32 twice(4, 4, kWhite);
    ExpectNoHandleLeft([&] { image.PaintOnCanvas(twice.Canvas(), TRect{0, 0, 4, 4}); });
    EXPECT_EQ(twice.Pixels(), (std::vector<COLORREF>{a, a, b, b,  //
                                                     a, a, b, b,  //
                                                     c, c, d, d,  //
                                                     c, c, d, d}));
}

TEST(Drawing, BlendsColourAndGreyByAlpha) {
    struct Case {
        const char* name;
        uint8_t colorType;
        uint8_t bitDepth;
        Bytes samples;  // one row
        COLORREF background;
        std::vector<COLORREF> expected;
    };
    const COLORREF colour = RGB(10, 20, 30);
    // The expected values follow (source * alpha + destination * (255 - alpha) + 255) div 256 for
    // each channel. Black at alpha 128 over white gives (0 + 255 * 127 + 255) div 256 = 127, and
    // white at alpha 1 over black gives (255 + 0 + 255) div 256 = 1. Adding 255 keeps the ends
    // exact: alpha 0 returns the destination and alpha 255 the source.
    const Case cases[] = {
        {"RGBA over white",
         6,
         8,
         Concat({Rgba(colour, 0), Rgba(colour, 255), Rgba(kBlack, 128), Rgba(kWhite, 1)}),
         kWhite,
         {kWhite, colour, RGB(127, 127, 127), kWhite}},
        {"RGBA over black",
         6,
         8,
         Concat({Rgba(colour, 0), Rgba(kWhite, 1), Rgba(kWhite, 128)}),
         kBlack,
         {kBlack, RGB(1, 1, 1), RGB(128, 128, 128)}},
        {"grey with alpha over black",
         4,
         8,
         {200, 255, 100, 0, 255, 128},
         kBlack,
         {RGB(200, 200, 200), kBlack, RGB(128, 128, 128)}},
        {"16-bit grey with alpha by its high bytes",
         4,
         16,
         {200, 7, 255, 9, 100, 1, 0, 0},
         kBlack,
         {RGB(200, 200, 200), kBlack}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        // Four channels for RGBA, two for grey with alpha. At 16 bits the grey case has 2 * 16 / 8
        // = 4 bytes per pixel, so its eight bytes make two pixels.
        uint32_t bytesPerPixel = (c.colorType == 6 ? 4u : 2u) * c.bitDepth / 8;
        auto width = static_cast<int32_t>(c.samples.size() / bytesPerPixel);
        LoadRows(image, static_cast<uint32_t>(width), c.bitDepth, c.colorType, {c.samples});
        Canvas32 canvas(width, 1, c.background);
        ExpectNoHandleLeft([&] { image.DrawBlended(canvas.Dc(), TRect{0, 0, width, 1}); });
        EXPECT_EQ(canvas.Pixels(), c.expected);

        // The image's transparency kind sends it the same way.
        Canvas32 painted(width, 1, c.background);
        image.PaintOnCanvas(painted.Canvas(), TRect{0, 0, width, 1});
        EXPECT_EQ(painted.Pixels(), c.expected);
    }
}

TEST(Drawing, GreyWithAlphaBelowEightBitsReadsItsOwnBits) {
    // A header the format does not allow but an added alpha channel can give: 1-bit grey with
    // alpha. Nine pixels need two bytes, so reading a byte per pixel would leave the row.
    TPNGObject image;
    // Loaded as plain 1-bit grey, so the pixel buffer holds packed bits before the header is
    // changed. The ninth pixel of each row is the top bit of the second byte.
    LoadRows(image, 9, 1, 0, {{0b10110000, 0b10000000}, {0b01001111, 0b00000000}});
    TChunkIHDR* header = image.HeaderChunk();
    header->HeaderFields.ColorType = 4;
    // One alpha byte per pixel, 9 * 2 = 18. All are set to 255, so the canvas must show the grey
    // bits as pure white or black with no blue mixed in.
    header->AlphaPlane.reset(static_cast<uint8_t*>(std::calloc(18, 1)));
    std::fill_n(header->AlphaPlane.get(), 18, uint8_t{255});

    Canvas32 canvas(9, 2, kBlue);
    image.DrawBlended(canvas.Dc(), TRect{0, 0, 9, 2});
    const COLORREF W = kWhite, K = kBlack;
    EXPECT_EQ(canvas.Pixels(), (std::vector<COLORREF>{W, K, W, W, K, K, K, K, W,  //
                                                      K, W, K, K, W, W, W, W, K}));
}

// A colour key can stand for one fully transparent entry and nothing in between, so a second
// transparent entry or a partial alpha needs blending. Entry 2 has no tRNS byte and counts as
// opaque, which is why green is drawn in each case.
TEST(Drawing, PaletteTransparencyChoosesKeyOrBlend) {
    struct Case {
        const char* name;
        Bytes transparency;
        TTransparencyKind kind;
        std::vector<COLORREF> expected;
    };
    // White entry 1 over blue at alpha 128: red and green (255 * 128 + 127 * 0 + 255) div 256 =
    // 128, blue (255 * 128 + 127 * 255 + 255) div 256 = 255.
    const Case cases[] = {
        {"one transparent entry is a colour key", {255, 0}, tkColorKey, {kRed, kBlue, kGreen}},
        {"two transparent entries blend", {0, 0}, tkAlpha, {kBlue, kBlue, kGreen}},
        {"a transparent and a half entry blend",
         {0, 128},
         tkAlpha,
         {kBlue, RGB(128, 128, 255), kGreen}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        LoadRows(image, 3, 8, 3, {{0, 1, 2}},
                 Concat({Palette({kRed, kWhite, kGreen}), Chunk("tRNS", c.transparency)}));
        // Checked first because a wrong kind could still give the right pixels: the first case
        // would look the same if it were blended.
        ASSERT_EQ(image.TransparencyKind(), c.kind);
        Canvas32 canvas(3, 1, kBlue);
        ExpectNoHandleLeft([&] { image.PaintOnCanvas(canvas.Canvas(), TRect{0, 0, 3, 1}); });
        EXPECT_EQ(canvas.Pixels(), c.expected);
    }
}

TEST(Drawing, ColourKeyKeepsTheDestinationWhenStretched) {
    // Red is the key; the image is stretched to twice its size over a blue canvas.
    TPNGObject image;
    LoadRows(image, 2, 8, 2, {Concat({Rgb(kRed), Rgb(kGreen)}), Concat({Rgb(kWhite), Rgb(kRed)})});
    Canvas32 canvas(5, 4, kBlue);
    const TChunkIHDR* header = image.HeaderChunk();
    ExpectNoHandleLeft([&] {
        // The key is passed in directly, as the image has no tRNS chunk. The target starts at
        // column 1 and is 4 x 4, so each image pixel covers a 2 x 2 block, column 0 is left alone,
        // and both red blocks must keep the blue.
        DrawColorKeyed(canvas.Dc(), header->PixelBits, header->DibInfo, kRed, TRect{1, 0, 5, 4});
    });
    const COLORREF B = kBlue, G = kGreen, W = kWhite;
    EXPECT_EQ(canvas.Pixels(), (std::vector<COLORREF>{B, B, B, G, G,  //
                                                      B, B, B, G, G,  //
                                                      B, W, W, B, B,  //
                                                      B, W, W, B, B}));
}

TEST(Drawing, ReversedRectangleMirrorsOnlyOpaqueImages) {
    const COLORREF a = RGB(1, 2, 3), b = RGB(4, 5, 6);
    struct Case {
        const char* name;
        uint8_t colorType;
        Bytes row;
        std::vector<COLORREF> expected;
    };
    const Case cases[] = {
        {"opaque image is mirrored", 2, Concat({Rgb(a), Rgb(b)}), {b, a}},
        {"alpha image is drawn as into the ordered rectangle",
         6,
         Concat({Rgba(a, 255), Rgba(b, 255)}),
         {a, b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        LoadRows(image, 2, 8, c.colorType, {c.row});
        Canvas32 canvas(2, 1, kWhite);
        // Left is 2 and right is 0, a width of -2. The opaque path treats this as a mirror, while
        // the alpha path puts the edges in order first and so draws a before b.
        ExpectNoHandleLeft([&] { image.PaintOnCanvas(canvas.Canvas(), TRect{2, 0, 0, 1}); });
        EXPECT_EQ(canvas.Pixels(), c.expected);
    }
}

TEST(Drawing, ShrinkingSamplesRowsAndColumnsZeroAndTwo) {
    std::vector<Bytes> rows;
    for (uint8_t y = 0; y < 4; ++y) {
        Bytes row;
        for (uint8_t x = 0; x < 4; ++x) {
            // Red encodes the column and green the row, so a drawn colour tells which source pixel
            // it came from.
            Bytes pixel = Rgba(RGB(10 * x, 10 * y, 99), 255);
            row.insert(row.end(), pixel.begin(), pixel.end());
        }
        rows.push_back(row);
    }
    TPNGObject image;
    LoadRows(image, 4, 8, 6, rows);
    Canvas32 canvas(2, 2, kWhite);
    image.DrawBlended(canvas.Dc(), TRect{0, 0, 2, 2});
    // Halving takes source position 2 * i for target position i, without averaging: target (1, 0)
    // shows source (2, 0), whose red is 20. An average of columns 0 and 1 would give 5 instead of
    // 0.
    EXPECT_EQ(canvas.Pixels(), (std::vector<COLORREF>{RGB(0, 0, 99), RGB(20, 0, 99), RGB(0, 20, 99),
                                                      RGB(20, 20, 99)}));
}

TEST(Drawing, EmptyRectangleOrImageDrawsNothing) {
    struct Case {
        const char* name;
        uint8_t colorType;
        Bytes row;
        Bytes chunks;
    };
    const Case cases[] = {
        {"alpha", 6, Concat({Rgba(kRed, 255), Rgba(kRed, 255)}), {}},
        {"opaque", 2, Concat({Rgb(kRed), Rgb(kRed)}), {}},
        {"colour key", 2, Concat({Rgb(kRed), Rgb(kGreen)}), Chunk("tRNS", {0, 255, 0, 0, 0, 0})},
    };
    // No width, no height, and neither of the two.
    const TRect rectangles[] = {{1, 0, 1, 2}, {0, 1, 2, 1}, {3, 3, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        LoadRows(image, 2, 8, c.colorType, {c.row}, c.chunks);
        for (const TRect& rect : rectangles) {
            Canvas32 canvas(4, 4, kBlue);
            ExpectNoHandleLeft([&] { image.PaintOnCanvas(canvas.Canvas(), rect); });
            EXPECT_EQ(canvas.Pixels(), std::vector<COLORREF>(16, kBlue));
        }
    }
    // Nothing was loaded into this image, so painting must cope with having no picture at all.
    TPNGObject empty;
    Canvas32 canvas(2, 2, kBlue);
    ExpectNoHandleLeft([&] { empty.PaintOnCanvas(canvas.Canvas(), TRect{0, 0, 2, 2}); });
    EXPECT_EQ(canvas.Pixels(), std::vector<COLORREF>(4, kBlue));
}

TEST(Drawing, PaletteIndexPastThePaletteLeavesTheDestination) {
    struct Case {
        const char* name;
        Bytes palette;
    };
    const Case cases[] = {
        {"index 2 of two entries", Palette({kRed, kGreen})},
        {"no palette chunk", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        // Both tRNS entries are 0, so pixels 0 and 1 are transparent and the third pixel, with
        // index 2, is the one that has no palette entry.
        LoadRows(image, 3, 8, 3, {{0, 1, 2}}, Concat({c.palette, Chunk("tRNS", {0, 0})}));
        Canvas32 canvas(3, 1, kBlue);
        ExpectNoHandleLeft([&] {
            // Caught inside the action so that the handle count is still compared after the throw.
            try {
                image.DrawBlended(canvas.Dc(), TRect{0, 0, 3, 1});
                ADD_FAILURE() << "no EPngError";
            } catch (const EPngError& e) {
                EXPECT_EQ(e.Message(), kPngErrorNoSuchPaletteEntry);
            }
        });
        EXPECT_EQ(canvas.Pixels(), std::vector<COLORREF>(3, kBlue));
    }
}

TEST(Drawing, CaptureTooLargeIsOutOfResources) {
    TPNGObject image;
    LoadRows(image, 1, 8, 6, {Rgba(kRed, 255)});
    Canvas32 canvas(1, 1, kBlue);
    // At four bytes a pixel, the first rectangle needs 1.6e19 bytes, more than a signed 64-bit
    // size can hold. The second is 4294967295 pixels wide, which in 32-bit signed arithmetic would
    // wrap to -1. Both must end in EPNGOutMemory, with handles given back and the canvas
    // untouched.
    const TRect rectangles[] = {{0, 0, 2000000000, 2000000000}, {INT32_MIN, 0, INT32_MAX, 1}};
    for (const TRect& rect : rectangles) {
        ExpectNoHandleLeft(
            [&] { EXPECT_THROW(image.DrawBlended(canvas.Dc(), rect), EPNGOutMemory); });
    }
    EXPECT_EQ(canvas.At(0, 0), kBlue);
}

}  // namespace
