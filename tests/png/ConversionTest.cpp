// Conversions between PNG images and platform bitmaps, copies between images, the alpha
// channel added to an image without one, and the image's transparency. Bitmaps are built from
// hand-made BMP files; written images are checked with libpng.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Exception.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "png/EncoderTestSupport.h"
#include "png/PngExceptions.h"
#include "png/PngTestSupport.h"
#include "png/TChunkIHDR.h"
#include "png/TChunkPLTE.h"
#include "png/TChunktRNS.h"
#include "png/TPNGObject.h"
#include "support/BmpFile.h"

using encodertest::DecodeWithLibpng;
using encodertest::LibpngPicture;
using pngtest::Bytes;
using pngtest::ChunkTypes;
using pngtest::HeaderData;
using pngtest::Rgba;
using Types = std::vector<std::string>;

namespace {

// --- Bitmaps from hand-made BMP files ------------------------------------------------------

struct BmpSource {
    int32_t width;
    int32_t height;  // negative: rows stored top-down
    // Bits per pixel: 1, 4 and 8 go through the table, while 16, 24 and 32 hold the colour
    // themselves.
    uint16_t bits;
    // Left empty for 16, 24 and 32 bits. For indexed bitmaps each value in pixels must be below
    // its size, since ColourAt does not check.
    std::vector<RGBQUAD> table;
    // Top row first. Indexed bitmaps: the index; 16 bits: 0RRRRRGGGGGBBBBB; 24 and 32 bits:
    // 0xAARRGGBB (the top byte is only stored at 32 bits).
    std::vector<uint32_t> pixels;

    int32_t Rows() const { return height < 0 ? -height : height; }

    // The colour a pixel shows.
    Rgba ColourAt(int32_t x, int32_t y) const {
        // pixels is listed from the top whatever the sign of height, so y needs no flipping here.
        // MakeBmpFile does the flipping when it writes the file.
        const uint32_t v =
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        // An alpha of -1 stands for a picture without an alpha channel, which is also how the
        // libpng side reports one, so the two compare equal.
        if (bits <= 8) {
            return {table[v].rgbRed, table[v].rgbGreen, table[v].rgbBlue, -1};
        }
        if (bits == 16) {
            // Only the extremes 0 and 31 are used, which every widening keeps at 0 and 255.
            auto widen = [](uint32_t five) { return five == 31 ? 255 : static_cast<int>(five); };
            // For example 0x7C00 has 31 in its red bits and 0 elsewhere, which gives 255, 0, 0.
            return {widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31), -1};
        }
        // The top byte is dropped: 0x7F102030 shows as 0x10, 0x20, 0x30, with no alpha.
        return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>(v & 0xFF), -1};
    }
};

// Lays out the colour table and the packed pixel rows by hand; BmpFile then builds the file around
// them. The pixels in bmp stay top row first, and only the file follows the storage order given by
// the sign of the height.
Bytes MakeBmpFile(const BmpSource& bmp) {
    // BMP rows are padded to a multiple of 4 bytes. Three pixels of 24 bits are 72 bits, and (72 +
    // 31) / 32 * 4 = 12 bytes; nine pixels of 1 bit take 4 bytes.
    const uint32_t stride = (static_cast<uint32_t>(bmp.width) * bmp.bits + 31) / 32 * 4;
    const uint32_t rows = static_cast<uint32_t>(bmp.Rows());
    testsupport::BmpFile file;
    file.width = bmp.width;
    file.height = bmp.height;
    file.bitCount = bmp.bits;
    file.xPelsPerMeter = 0;
    file.yPelsPerMeter = 0;
    file.colorsUsed = static_cast<uint32_t>(bmp.table.size());
    for (const RGBQUAD& entry : bmp.table) {
        // Packs the entry as 0x00RRGGBB.
        file.colorTable.push_back((uint32_t{entry.rgbRed} << 16) | (uint32_t{entry.rgbGreen} << 8) |
                                  entry.rgbBlue);
    }
    Bytes& out = file.pixels;
    for (uint32_t i = 0; i < rows; ++i) {
        // With a positive height the file starts with the bottom row: for two rows, i = 0 writes y
        // = 1. With a negative height the order stays as it is.
        const uint32_t y = bmp.height < 0 ? i : rows - 1 - i;
        Bytes row(stride, 0);
        for (uint32_t x = 0; x < static_cast<uint32_t>(bmp.width); ++x) {
            const uint32_t v = bmp.pixels[y * static_cast<uint32_t>(bmp.width) + x];
            // The position of the pixel's first bit, counted from the start of the row.
            const uint32_t bit = x * bmp.bits;
            if (bmp.bits < 8) {
                // The leftmost pixel takes the highest bits. At 4 bits, pixel 0 is shifted by 4
                // and pixel 1 by 0; at 1 bit, pixel 8 starts byte 1 with a shift of 7. The values
                // are combined with OR because several pixels share a byte.
                row[bit / 8] |= static_cast<uint8_t>(v << (8 - bmp.bits - bit % 8));
            } else {
                // The lowest byte goes first, so 0x102030 at 24 bits is written as 30 20 10. The
                // fourth byte of the value reaches the file only at 32 bits.
                for (uint32_t b = 0; b < bmp.bits / 8u; ++b) {
                    row[bit / 8 + b] = static_cast<uint8_t>(v >> (8 * b));
                }
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return file.Build();
}

// Takes the way through a file in memory, so the bitmap gets its format, table and row order from
// the BMP reader and not from setters.
std::unique_ptr<TBitmap> MakeBitmap(const BmpSource& bmp) {
    TMemoryStream stream;
    const Bytes file = MakeBmpFile(bmp);
    stream.Write(file.data(), static_cast<int64_t>(file.size()));
    // Writing leaves the position at the end, where there would be nothing to read.
    stream.SetPosition(0);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->ReadFromStream(stream);
    return bitmap;
}

std::vector<RGBQUAD> Table(uint32_t entries) {
    std::vector<RGBQUAD> table;
    for (uint32_t i = 0; i < entries; ++i) {
        // RGBQUAD lists blue, green, red, so entry 5 is red 5, green 15, blue 250. Green wraps
        // after entry 85, but red equals the index, so up to 256 entries all differ.
        table.push_back(RGBQUAD{static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3),
                                static_cast<uint8_t>(i), 0});
    }
    return table;
}

// Builds a PNG in memory and loads it. raw holds the scanlines, each led by its filter type byte,
// so {0, 1, 2} is one unfiltered row with the samples 1 and 2. beforeData holds finished chunks to
// go in front of the image data.
std::unique_ptr<TPNGObject> Decoded(const Bytes& header, const Bytes& raw,
                                    const Bytes& beforeData = {}) {
    auto image = std::make_unique<TPNGObject>();
    // LoadInto returns an error text, empty on success. The check is not fatal, so the caller gets
    // the image object even after a failed load.
    EXPECT_EQ(pngtest::LoadInto(*image, pngtest::MakePngWith(header, beforeData, raw)), "");
    return image;
}

// Saves the image and reads it back with libpng, so the comparison does not rest on the decoder
// that belongs to the image class. If decoding fails, the test is marked as failed and the caller
// still gets a picture object.
LibpngPicture Written(TPNGObject& image) {
    LibpngPicture picture;
    std::string error;
    EXPECT_TRUE(DecodeWithLibpng(pngtest::SaveToBytes(image), picture, &error)) << error;
    return picture;
}

// --- From bitmaps ----------------------------------------------------------------------------

struct FromBitmapCase {
    const char* name;
    BmpSource bmp;
    // The colour type and bit depth expected in the new header. Direct colours become type 2 with
    // 8 bits; indexed bitmaps become type 3 and keep their depth.
    uint8_t colorType;
    uint8_t bitDepth;
    Types chunks;
    int32_t entryCount;  // PLTE entries, -1 without PLTE
};

class FromBitmap : public ::testing::TestWithParam<FromBitmapCase> {};

// Checks the result twice: first the header, chunks and transparency the image reports, then each
// pixel as libpng reads it from the saved file.
TEST_P(FromBitmap, TheImageShowsTheBitmapsColoursWithoutItsFourthByte) {
    const FromBitmapCase& c = GetParam();
    std::unique_ptr<TBitmap> bitmap = MakeBitmap(c.bmp);
    TPNGObject image;
    image.ReplaceWith(bitmap.get());
    const THeaderFields& fields = image.HeaderChunk()->HeaderFields;
    EXPECT_EQ(fields.Width, static_cast<uint32_t>(c.bmp.width));
    // Rows() removes the sign, so a bitmap of height -3 must give an image of height 3.
    EXPECT_EQ(fields.Height, static_cast<uint32_t>(c.bmp.Rows()));
    EXPECT_EQ(fields.ColorType, c.colorType);
    EXPECT_EQ(fields.BitDepth, c.bitDepth);
    EXPECT_EQ(ChunkTypes(image), c.chunks);
    if (c.entryCount >= 0) {
        // Looked up only where a palette is expected, since without a PLTE chunk there is no
        // object to ask for its EntryCount.
        EXPECT_EQ(image.ChunkSequence.FirstOfClass<TChunkPLTE>()->EntryCount, c.entryCount);
    }
    EXPECT_EQ(image.TransparencyKind(), tkNone);
    const LibpngPicture picture = Written(image);
    // Fatal, because the loops below run over the size of the source and would ask a shorter
    // picture for rows it does not have.
    ASSERT_EQ(picture.height, static_cast<uint32_t>(c.bmp.Rows()));
    for (int32_t y = 0; y < c.bmp.Rows(); ++y) {
        for (int32_t x = 0; x < c.bmp.width; ++x) {
            EXPECT_EQ(picture.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)),
                      c.bmp.ColourAt(x, y))
                << x << ", " << y;
        }
    }
}

// The chunk order expected for 16, 24 and 32 bits, which need no palette.
const Types kRgbChunks = {"IHDR", "IDAT", "IEND"};
// PLTE has to stand before IDAT, as the PNG format demands.
const Types kPaletteChunks = {"IHDR", "PLTE", "IDAT", "IEND"};

// The odd widths are there for the packing: five 4-bit pixels end in the middle of the third byte,
// and nine 1-bit pixels spill one into the second. The 16-bit case holds pure red, green, blue and
// white, and ends at 8 bits per channel because PNG has no 5-bit samples.
INSTANTIATE_TEST_SUITE_P(
    Conversion, FromBitmap,
    ::testing::Values(
        // The fourth bytes differ on purpose: none of them may reach the image.
        FromBitmapCase{"Bits32",
                       {3,
                        2,
                        32,
                        {},
                        {0x7F102030, 0x00405060, 0xFF708090, 0x01A0B0C0, 0x80D0E0F0, 0x02010203}},
                       2,
                       8,
                       kRgbChunks,
                       -1},
        FromBitmapCase{"Bits24",
                       {3, 2, 24, {}, {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203}},
                       2,
                       8,
                       kRgbChunks,
                       -1},
        FromBitmapCase{
            "Bits16", {2, 2, 16, {}, {0x7C00, 0x03E0, 0x001F, 0x7FFF}}, 2, 8, kRgbChunks, -1},
        FromBitmapCase{
            "Bits8", {3, 2, 8, Table(256), {0, 17, 255, 128, 3, 64}}, 3, 8, kPaletteChunks, 256},
        FromBitmapCase{"Bits4",
                       {5, 2, 4, Table(16), {0, 15, 7, 8, 1, 2, 3, 14, 9, 10}},
                       3,
                       4,
                       kPaletteChunks,
                       16},
        FromBitmapCase{"Bits1",
                       {9,
                        2,
                        1,
                        Table(2),
                        {1, 0, 1, 1, 0, 0, 1, 0, 1,  //
                         0, 1, 1, 0, 1, 0, 0, 1, 1}},
                       3,
                       1,
                       kPaletteChunks,
                       2},
        // Rows stored from the top: the height is positive and row 0 stays the top row.
        FromBitmapCase{
            "TopDown",
            {2, -3, 24, {}, {0x110000, 0x001100, 0x000011, 0x220000, 0x002200, 0x000022}},
            2,
            8,
            kRgbChunks,
            -1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Conversion, ThirtyTwoBitBitmapGainsAnOpaqueAlphaChannel) {
    std::unique_ptr<TBitmap> bitmap =
        MakeBitmap({3, 2, 32, {}, {0x7F102030, 0, 0, 0, 0, 0x00405060}});
    TPNGObject image;
    image.ReplaceWith(bitmap.get());
    // Blue, green, red in the buffer, nothing of the fourth byte.
    const uint8_t* top = image.PixelRow(0);
    EXPECT_EQ(Bytes(top, top + 3), (Bytes{0x30, 0x20, 0x10}));
    // A type 2 image has no alpha rows, so there is nothing to return until a channel is added.
    EXPECT_EQ(image.AlphaRow(0), nullptr);
    image.AddAlphaChannel();
    EXPECT_EQ(image.HeaderChunk()->HeaderFields.ColorType, 6);
    // Six bytes are one for each pixel of 3 by 2. The read runs on from row 0 into row 1, so it
    // relies on the alpha rows lying next to each other without padding.
    EXPECT_EQ(Bytes(image.AlphaRow(0), image.AlphaRow(0) + 6), Bytes(6, 255));
    EXPECT_EQ(image.TransparencyKind(), tkAlpha);
    const LibpngPicture picture = Written(image);
    EXPECT_EQ(picture.colorType, 6);
    // The word for this pixel was 0x00405060. Its fourth byte is 0, yet the pixel is opaque, so
    // the new channel does not take its values from the bitmap.
    EXPECT_EQ(picture.At(2, 1), (Rgba{0x40, 0x50, 0x60, 255}));
}

TEST(Conversion, TransparentBitmapGivesAKeyColour) {
    const struct {
        const char* name;
        BmpSource bmp;
        TColor key;
        Types chunks;
        // For RGB the chunk holds each channel as two bytes, high byte first: 0x11 becomes 00 11.
        // For a palette it holds one alpha byte per entry and ends at the clear one, so key entry
        // 5 gives five times 255 and then 0; entries after that count as opaque.
        Bytes transparencyData;
    } cases[] = {
        {"RGB",
         {2, 1, 32, {}, {0x112233, 0x445566}},
         static_cast<TColor>(RGB(0x11, 0x22, 0x33)),
         {"IHDR", "tRNS", "IDAT", "IEND"},
         {0x00, 0x11, 0x00, 0x22, 0x00, 0x33}},
        // The first palette entry with the colour is the transparent one.
        {"palette",
         {2, 1, 8, Table(8), {5, 1}},
         static_cast<TColor>(RGB(5, 15, 250)),
         {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"},
         {255, 255, 255, 255, 255, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TBitmap> bitmap = MakeBitmap(c.bmp);
        bitmap->SetTransparentColor(c.key);
        // The flag is what asks for transparency. A bitmap reports a transparent colour even when
        // none was set, so the colour alone must not lead to a tRNS chunk.
        bitmap->SetTransparent(true);
        TPNGObject image;
        image.ReplaceWith(bitmap.get());
        EXPECT_EQ(ChunkTypes(image), c.chunks);
        EXPECT_EQ(image.TransparencyKind(), tkColorKey);
        EXPECT_TRUE(image.IsTransparent());
        EXPECT_EQ(image.ImageKeyColor(), static_cast<COLORREF>(c.key));
        EXPECT_EQ(pngtest::SavedChunkData(image, "tRNS"), c.transparencyData);
    }
}

TEST(Conversion, RebuildingFromABitmapKeepsTheEncoderSettings) {
    // A one-pixel interlaced image. Its interlace mode comes from loading the file, while the
    // level and the filter set are assigned by hand below; the rebuild has to keep values from
    // both origins.
    auto image = Decoded(HeaderData(1, 1, 8, 0, 1), {0, 7});
    image->DeflateLevel = 3;
    image->EncoderFilterSet = 0x1F;
    std::unique_ptr<TBitmap> bitmap = MakeBitmap({2, 2, 24, {}, {1, 2, 3, 4}});
    // Replaces the header, the pixels and the size, now 2 by 2, but must not reset the settings
    // used for saving.
    image->ReplaceWith(bitmap.get());
    EXPECT_EQ(image->InterlaceMode, 1);
    EXPECT_EQ(image->DeflateLevel, 3);
    EXPECT_EQ(image->EncoderFilterSet, 0x1F);
    // libpng reads the interlace mode from the saved header, which shows that the kept setting
    // also reaches the file.
    EXPECT_EQ(Written(*image).interlace, 1);
}

TEST(Conversion, AHandleThatNamesNoBitmapIsRefusedWithTheImageUntouched) {
    // Deleted on the next line, so that the handle has a once valid value that no longer names an
    // object.
    HBITMAP deleted = CreateBitmap(2, 2, 1, 32, nullptr);
    DeleteObject(deleted);
    // A live handle of the wrong kind. Checking only that the handle exists would let it through.
    HDC context = CreateCompatibleDC(nullptr);
    const struct {
        const char* name;
        std::function<void(TPNGObject&)> load;
    } cases[] = {
        {"null handle", [](TPNGObject& i) { i.LoadFromBitmapHandle(nullptr, false, 0); }},
        {"deleted handle", [&](TPNGObject& i) { i.LoadFromBitmapHandle(deleted, false, 0); }},
        {"device context",
         [&](TPNGObject& i) {
             i.LoadFromBitmapHandle(reinterpret_cast<HBITMAP>(context), false, 0);
         }},
        {"empty bitmap",
         [](TPNGObject& i) {
             TBitmap empty;
             i.ReplaceWith(&empty);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh image for each case, so that damage done by one load cannot hide in the next.
        auto image = Decoded(HeaderData(2, 1, 8, 0), {0, 1, 2});
        const Bytes before = pngtest::SaveToBytes(*image);
        // The four cases end in the same exception type, including the empty bitmap, which has no
        // size for a header.
        EXPECT_THROW(c.load(*image), EPngInvalidIHDR);
        // Saving covers header, chunks and pixels at once. Equal bytes mean that the bitmap was
        // checked before any part of the image was replaced.
        EXPECT_EQ(pngtest::SaveToBytes(*image), before);
    }
    // Deleted only after the loop, because the lambda above still uses the context through its
    // reference.
    DeleteDC(context);
}

// --- Between images --------------------------------------------------------------------------

// A palette image with transparency, text and an unknown chunk.
std::unique_ptr<TPNGObject> RichPaletteImage() {
    // The tRNS data makes entry 1 the single clear one, so the image reports a key colour. The
    // text chunk and the unknown quIz chunk are there to show whether a copy drops what it does
    // not need for drawing.
    const Bytes before = pngtest::Concat(
        {pngtest::Chunk("PLTE", {1, 2, 3, 4, 5, 6, 7, 8, 9}), pngtest::Chunk("tRNS", {255, 0}),
         pngtest::Chunk("tEXt", pngtest::Text("Title\0x")), pngtest::Chunk("quIz", {42})});
    // Two unfiltered rows with the indexes 0, 1, 2 and 2, 1, 0; being different, they would show a
    // copy with its rows swapped.
    auto image = Decoded(HeaderData(3, 2, 8, 3), {0, 0, 1, 2, 0, 2, 1, 0}, before);
    // These values are set after loading, so a copy that repeated only the chunks would miss them.
    // The rows above are those of an image without interlacing, so the mode 1 has to come from
    // this setting.
    image->DeflateLevel = 2;
    image->EncoderFilterSet = 0x1F;
    image->InterlaceMode = 1;
    image->SetIdatChunkLimit(100000);
    return image;
}

TEST(Conversion, CopiesBetweenImagesCarryChunksPixelsAndSettings) {
    const struct {
        const char* name;
        // Takes the source and the target in the same order for each way of copying. CopyInto is
        // called on the source, the other two on the target.
        std::function<void(TPNGObject& from, TPNGObject& to)> copy;
    } cases[] = {
        {"CopyImageFrom", [](TPNGObject& from, TPNGObject& to) { to.CopyImageFrom(from); }},
        {"ReplaceWith", [](TPNGObject& from, TPNGObject& to) { to.ReplaceWith(&from); }},
        {"CopyInto", [](TPNGObject& from, TPNGObject& to) { from.CopyInto(&to); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TPNGObject> source = RichPaletteImage();
        TPNGObject copy;
        // An RGBA image has a different header, no palette and an alpha channel. Anything left
        // over from it would change the chunk list, the transparency kind or the saved bytes.
        auto stale = Decoded(HeaderData(1, 1, 8, 6), {0, 1, 2, 3, 4});
        copy.CopyImageFrom(*stale);  // something to be replaced
        c.copy(*source, copy);
        EXPECT_EQ(copy.DeflateLevel, 2);
        EXPECT_EQ(copy.EncoderFilterSet, 0x1F);
        EXPECT_EQ(copy.InterlaceMode, 1);
        EXPECT_EQ(copy.IdatChunkLimit(), 100000);
        EXPECT_EQ(ChunkTypes(copy), ChunkTypes(*source));
        EXPECT_EQ(copy.TransparencyKind(), tkColorKey);
        // Both images are saved with their own settings, so equal bytes cover the pixels, the
        // contents of each chunk and the settings that shape the file.
        EXPECT_EQ(pngtest::SaveToBytes(copy), pngtest::SaveToBytes(*source));
    }
}

TEST(Conversion, AnImageCopiedOntoItselfStaysAsItWas) {
    std::unique_ptr<TPNGObject> image = RichPaletteImage();
    const Bytes before = pngtest::SaveToBytes(*image);
    // A copy that cleared its target before reading would wipe its own source here, so source and
    // target being the same object needs handling of its own.
    image->ReplaceWith(image.get());
    image->CopyImageFrom(*image);
    EXPECT_EQ(pngtest::SaveToBytes(*image), before);
}

TEST(Conversion, AFailedCopyLeavesTheImageEmpty) {
    std::unique_ptr<TPNGObject> source = RichPaletteImage();
    // A header without a buffer layout cannot be copied.
    source->HeaderChunk()->HeaderFields.ColorType = 5;
    TPNGObject copy;
    // Fills the target first, so that it has something to lose. The temporary image lives until
    // the end of this statement, long enough for the copy.
    copy.CopyImageFrom(*RichPaletteImage());
    EXPECT_THROW(copy.CopyImageFrom(*source), Exception);
    // Unlike a refused bitmap handle, a failed copy does not keep the old image. The target ends
    // up empty, not half filled, so callers cannot count on the earlier content after the
    // exception.
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.WidthInPixels(), 0);
}

// --- Into bitmaps ----------------------------------------------------------------------------

TEST(Conversion, ImagesBecomeThirtyTwoBitBitmapsWithTheirColours) {
    // Two entries: index 0 is 9, 8, 7 and index 1 is 200, 100, 50.
    const Bytes greyPalette = pngtest::Chunk("PLTE", {9, 8, 7, 200, 100, 50});
    // In the RGBA case the pixel 1, 2, 3 has alpha 0 and still keeps its colour, so nothing is
    // blended or multiplied. The grey samples 0, 1, 2, 3 widen by a factor of 85 to 0, 85, 170,
    // 255. In the palette case tRNS clears entry 1, whose colour becomes the key.
    const struct {
        const char* name;
        Bytes header;
        Bytes raw;
        Bytes beforeData;
        std::vector<Rgba> colours;  // top row first
        bool transparent;
        // Compared only when transparent is set.
        COLORREF key;
    } cases[] = {
        // Alpha does not travel into the bitmap.
        {"RGBA",
         HeaderData(2, 2, 8, 6),
         {0, 1, 2, 3, 0, 4, 5, 6, 255, 0, 7, 8, 9, 9, 10, 11, 12, 0},
         {},
         {{1, 2, 3, -1}, {4, 5, 6, -1}, {7, 8, 9, -1}, {10, 11, 12, -1}},
         false,
         0},
        {"grey 2 bits",
         HeaderData(4, 1, 2, 0),
         {0, 0b00011011},
         {},
         {{0, 0, 0, -1}, {85, 85, 85, -1}, {170, 170, 170, -1}, {255, 255, 255, -1}},
         false,
         0},
        {"palette with a key",
         HeaderData(2, 1, 8, 3),
         {0, 1, 0},
         pngtest::Concat({greyPalette, pngtest::Chunk("tRNS", {255, 0})}),
         {{200, 100, 50, -1}, {9, 8, 7, -1}},
         true,
         RGB(200, 100, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Decoded(c.header, c.raw, c.beforeData);
        TBitmap bitmap;
        bitmap.ReplaceWith(image.get());
        // Fatal, because the loops below read 4 bytes per pixel and use the bitmap's own size to
        // index colours.
        ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
        ASSERT_EQ(bitmap.Width(), image->WidthInPixels());
        ASSERT_EQ(bitmap.Height(), image->HeightInPixels());
        for (int32_t y = 0; y < bitmap.Height(); ++y) {
            for (int32_t x = 0; x < bitmap.Width(); ++x) {
                const uint8_t* p = bitmap.ScanLine(y) + 4 * x;
                // Bitmap memory holds blue, green, red, so the bytes are turned round. The alpha
                // is fixed at -1 on both sides, which leaves the fourth byte out of the
                // comparison.
                EXPECT_EQ((Rgba{p[2], p[1], p[0], -1}),
                          c.colours[static_cast<size_t>(y * bitmap.Width() + x)])
                    << x << ", " << y;
            }
        }
        EXPECT_EQ(bitmap.Transparent(), c.transparent);
        if (c.transparent) {
            EXPECT_EQ(static_cast<COLORREF>(bitmap.TransparentColor()), c.key);
        }
    }
}

TEST(Conversion, CopiesIntoOtherClassesOrWithoutAHeaderFailWithTheAssignmentError) {
    TPNGObject empty;
    TBitmap bitmap;
    // An image without a header has no size or pixels to hand over, and the bitmap reports this as
    // a failed assignment and not as a PNG error.
    EXPECT_THROW(bitmap.ReplaceWith(&empty), EConvertError);
    auto image = Decoded(HeaderData(1, 1, 8, 0), {0, 1});
    // A bare TPersistent can neither take an image nor provide one, so it fails in both
    // directions.
    TPersistent other;
    EXPECT_THROW(image->CopyInto(&other), EConvertError);
    EXPECT_THROW(image->ReplaceWith(&other), EConvertError);
}

// --- Alpha channel -----------------------------------------------------------------------

TEST(Conversion, AddingAnAlphaChannelKeepsEveryColourAndMakesItOpaque) {
    const struct {
        const char* name;
        Bytes header;
        Bytes raw;
        Bytes beforeData;
        // Colour types gain alpha as 2 to 6 and 0 to 4; type 6 has it already and stays.
        uint8_t colorType;  // after
        uint8_t bitDepth;   // after
        // Lower depths are stretched to the full range: 1 bit by 255, 2 bits by 85 and 4 bits by
        // 17, so 0xF3 gives 255 and 51. The 16-bit sample 0x1234 is compared by its high byte
        // 0x12. Pixels that matched a key become opaque as well, while the RGBA pixel keeps its
        // alpha of 4.
        std::vector<Rgba> colours;
    } cases[] = {
        {"RGB",
         HeaderData(2, 1, 8, 2),
         {0, 1, 2, 3, 4, 5, 6},
         {},
         6,
         8,
         {{1, 2, 3, 255}, {4, 5, 6, 255}}},
        // The key colour has no meaning beside an alpha channel; the chunk goes.
        {"RGB with a key",
         HeaderData(2, 1, 8, 2),
         {0, 1, 2, 3, 4, 5, 6},
         pngtest::Chunk("tRNS", {0, 1, 0, 2, 0, 3}),
         6,
         8,
         {{1, 2, 3, 255}, {4, 5, 6, 255}}},
        {"grey 8 bits with a key",
         HeaderData(2, 1, 8, 0),
         {0, 9, 200},
         pngtest::Chunk("tRNS", {0, 9}),
         4,
         8,
         {{9, 9, 9, 255}, {200, 200, 200, 255}}},
        {"grey 16 bits",
         HeaderData(1, 1, 16, 0),
         {0, 0x12, 0x34},
         {},
         4,
         16,
         {{0x12, 0x12, 0x12, 255}}},
        // Grey with alpha exists at 8 and 16 bits only: lower depths are widened.
        {"grey 1 bit",
         HeaderData(3, 1, 1, 0),
         {0, 0b10100000},
         {},
         4,
         8,
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
        {"grey 2 bits",
         HeaderData(4, 1, 2, 0),
         {0, 0b11100100},
         {},
         4,
         8,
         {{255, 255, 255, 255}, {170, 170, 170, 255}, {85, 85, 85, 255}, {0, 0, 0, 255}}},
        {"grey 4 bits",
         HeaderData(2, 1, 4, 0),
         {0, 0xF3},
         {},
         4,
         8,
         {{255, 255, 255, 255}, {51, 51, 51, 255}}},
        {"RGBA unchanged", HeaderData(1, 1, 8, 6), {0, 1, 2, 3, 4}, {}, 6, 8, {{1, 2, 3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Decoded(c.header, c.raw, c.beforeData);
        image->AddAlphaChannel();
        image->AddAlphaChannel();  // a second call changes nothing
        const THeaderFields& fields = image->HeaderChunk()->HeaderFields;
        EXPECT_EQ(fields.ColorType, c.colorType);
        EXPECT_EQ(fields.BitDepth, c.bitDepth);
        EXPECT_EQ(image->ChunkSequence.FirstOfClass<TChunktRNS>(), nullptr);
        EXPECT_EQ(image->TransparencyKind(), tkAlpha);
        const LibpngPicture picture = Written(*image);
        // The written file must agree with the header in memory, so the added channel is really
        // saved.
        EXPECT_EQ(picture.colorType, c.colorType);
        for (uint32_t x = 0; x < c.colours.size(); ++x) {
            EXPECT_EQ(picture.At(x, 0), c.colours[x]) << "x = " << x;
        }
    }
}

TEST(Conversion, AddingAnAlphaChannelToAPaletteImageMakesEveryEntryOpaque) {
    const Bytes palette = pngtest::Chunk("PLTE", {1, 2, 3, 4, 5, 6});
    const struct {
        const char* name;
        Bytes beforeData;
    } cases[] = {{"without tRNS", palette},
                 {"with a key", pngtest::Concat({palette, pngtest::Chunk("tRNS", {0})})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // At 4 bits the byte 0x10 holds the indexes 1 and 0.
        auto image = Decoded(HeaderData(2, 1, 4, 3), {0, 0x10}, c.beforeData);
        image->AddAlphaChannel();
        // The alpha goes into a tRNS chunk, placed after PLTE and before IDAT as the PNG format
        // demands. An existing chunk is reused or replaced, so there is still just one.
        EXPECT_EQ(ChunkTypes(*image), (Types{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
        // One byte for each index that 4 bits can express, 2^4 = 16, although the palette has only
        // two entries. In the second case the 0 of the earlier key is overwritten too.
        EXPECT_EQ(pngtest::SavedChunkData(*image, "tRNS"), Bytes(16, 255));
        // The kind is alpha although no entry is clear.
        EXPECT_EQ(image->TransparencyKind(), tkAlpha);
        EXPECT_EQ(image->HeaderChunk()->HeaderFields.ColorType, 3);
        // The image stays type 3: its alpha belongs to the palette entries, so there are no alpha
        // rows to edit.
        EXPECT_EQ(image->AlphaRow(0), nullptr);
    }
}

// --- Transparency, size -----------------------------------------------------------------------

TEST(Conversion, TransparencyKindFollowsColourTypeAndTransparencyChunk) {
    const Bytes palette = pngtest::Chunk("PLTE", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // With a palette the number of clear entries decides: none gives tkNone, one gives a key
    // colour and two give tkAlpha. ImageKeyColor still answers in the last case, with the first
    // clear entry. For type 6 the colour type decides alone, and the stray chunk yields neither a
    // key kind nor a key colour.
    const struct {
        const char* name;
        Bytes header;
        Bytes raw;
        Bytes beforeData;
        TTransparencyKind kind;
        COLORREF key;
    } cases[] = {
        {"RGB", HeaderData(1, 1, 8, 2), {0, 1, 2, 3}, {}, tkNone, 0},
        {"RGB with a key",
         HeaderData(1, 1, 8, 2),
         {0, 1, 2, 3},
         pngtest::Chunk("tRNS", {0, 0x11, 0, 0x22, 0, 0x33}),
         tkColorKey,
         RGB(0x11, 0x22, 0x33)},
        // The buffer holds the high byte of 16-bit grey, and so does the key colour.
        {"grey with a key",
         HeaderData(1, 1, 16, 0),
         {0, 0, 1},
         pngtest::Chunk("tRNS", {0x12, 0x34}),
         tkColorKey,
         RGB(0x12, 0x12, 0x12)},
        {"RGBA with a stray tRNS",
         HeaderData(1, 1, 8, 6),
         {0, 1, 2, 3, 4},
         pngtest::Chunk("tRNS", {0, 1, 0, 2, 0, 3}),
         tkAlpha,
         0},
        {"palette", HeaderData(1, 1, 8, 3), {0, 0}, palette, tkNone, 0},
        {"palette, one entry clear",
         HeaderData(1, 1, 8, 3),
         {0, 0},
         pngtest::Concat({palette, pngtest::Chunk("tRNS", {255, 0})}),
         tkColorKey,
         RGB(4, 5, 6)},
        {"palette, two entries clear",
         HeaderData(1, 1, 8, 3),
         {0, 0},
         pngtest::Concat({palette, pngtest::Chunk("tRNS", {0, 0})}),
         tkAlpha,
         RGB(1, 2, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Decoded(c.header, c.raw, c.beforeData);
        EXPECT_EQ(image->TransparencyKind(), c.kind);
        // Both a key colour and an alpha channel count as transparent.
        EXPECT_EQ(image->IsTransparent(), c.kind != tkNone);
        EXPECT_EQ(image->ImageKeyColor(), c.key);
    }
}

TEST(Conversion, ImagesWithoutAHeaderHaveNoSizeAndNoTransparency) {
    TPNGObject empty;
    // Without a header the size and the key colour have a plain answer, 0. Asking for the
    // transparency kind or adding a channel needs the colour type and throws instead, so callers
    // have to check for a header first.
    EXPECT_EQ(empty.WidthInPixels(), 0);
    EXPECT_EQ(empty.HeightInPixels(), 0);
    EXPECT_EQ(empty.ImageKeyColor(), 0u);
    EXPECT_THROW(empty.TransparencyKind(), EPNGHeaderNotPresent);
    EXPECT_THROW(empty.IsTransparent(), EPNGHeaderNotPresent);
    EXPECT_THROW(empty.AddAlphaChannel(), EPNGHeaderNotPresent);
}

TEST(Conversion, ResizingThroughWidthOrHeightIsAlwaysRefused) {
    // Compared character for character, so a change to the text in the image class has to be
    // repeated here.
    const std::string message =
        "The \"Portable Network Graphics\" image can not be resize by changing width and height "
        "properties. Try assigning the image from a bitmap.";
    auto image = Decoded(HeaderData(3, 2, 8, 0), {0, 1, 2, 3, 0, 4, 5, 6});
    TPNGObject empty;
    // The image without a header gets the same refusal, not the exception for a missing header.
    for (TPNGObject* target : {image.get(), &empty}) {
        for (bool width : {true, false}) {
            try {
                // Passes the present size, so even a request that would change nothing is refused.
                width ? target->ChangeWidth(target->WidthInPixels())
                      : target->ChangeHeight(target->HeightInPixels());
                // Reached only when the call returned without throwing. The failure is not fatal,
                // so the remaining combinations still run.
                ADD_FAILURE() << "the size was changed";
            } catch (const EPngError& e) {
                EXPECT_EQ(e.Message(), message);
            }
        }
    }
    EXPECT_EQ(image->WidthInPixels(), 3);
    EXPECT_EQ(image->HeightInPixels(), 2);
}

}  // namespace
