// Palette, transparency and gamma chunks: what they accept, where their values go and what they
// write back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "png/PngExceptions.h"
#include "png/PngTestSupport.h"
#include "png/TChunkIHDR.h"
#include "png/TChunkPLTE.h"
#include "png/TChunkgAMA.h"
#include "png/TChunktRNS.h"
#include "png/TPNGObject.h"

namespace {

using pngtest::Bytes;
using pngtest::Chunk;
using pngtest::Concat;

// A 2 x 1 image of the colour type with the given chunks before its image data.
std::string LoadWith(TPNGObject& image, uint8_t colorType, const Bytes& chunks,
                     uint8_t bitDepth = 8) {
    // Samples per pixel, indexed by colour type. Types 1 and 5 do not exist in PNG and hold 0; a
    // type above 6 would read past the array.
    const uint32_t channels[] = {1, 0, 3, 1, 2, 0, 4};
    // One filter byte plus the packed row, rounded up to whole bytes. Two RGB pixels of 8 bits
    // give 1 + (48 + 7) / 8 = 7 bytes. All bytes are zero, so in a palette image both pixels use
    // index 0.
    Bytes raw(1 + (2 * channels[colorType] * bitDepth + 7) / 8, 0);
    return pngtest::LoadInto(
        image, pngtest::MakePngWith(pngtest::HeaderData(2, 1, bitDepth, colorType), chunks, raw));
}

template <class T>
T* First(TPNGObject& image) {
    // The result points to a chunk in the image's own list and is used without a null check, so
    // call this only after a load that succeeded with such a chunk in the stream.
    return image.ChunkSequence.FirstOfClass<T>();
}

// Compares the message text, not the exception class, because several failures share EPngError. An
// exception of an unrelated type is not caught here and fails the test through the framework.
void ExpectPngError(const std::function<void()>& action, const char* message) {
    try {
        action();
        ADD_FAILURE() << "no EPngError";
    } catch (const EPngError& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

TEST(Palette, AcceptedLengths) {
    struct Case {
        size_t length;
        const char* error;
        int entries;
    };
    // An entry takes three bytes and there may be 256 of them: 768 bytes are just accepted, 771
    // would be entry 257, and 10 is not a multiple of three. An empty palette is valid.
    const Case cases[] = {
        {0, "", 0},
        {3, "", 1},
        {768, "", 256},
        {771, "EPNGInvalidPalette", 0},
        {10, "EPNGInvalidPalette", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TPNGObject image;
        ASSERT_EQ(LoadWith(image, 3, Chunk("PLTE", Bytes(c.length, 7))), c.error);
        // An empty error text means the load succeeded, so only then is there a palette to
        // inspect.
        if (!*c.error) {
            EXPECT_EQ(First<TChunkPLTE>(image)->EntryCount, c.entries);
            EXPECT_EQ(pngtest::SavedChunkData(image, "PLTE").size(), c.length);
        }
    }
}

TEST(Palette, ColoursGoToTheColourTableAndBack) {
    TPNGObject image;
    ASSERT_EQ(LoadWith(image, 3, Chunk("PLTE", {0x10, 0x20, 0x30, 1, 2, 3})), "");
    // The file stores red, green, blue, while RGBQUAD starts with blue; a wrong order would show
    // up as 0x10 and 0x30 exchanged.
    const RGBQUAD& entry = image.HeaderChunk()->DibInfo.bmiColors[0];
    EXPECT_EQ(entry.rgbBlue, 0x30);
    EXPECT_EQ(entry.rgbGreen, 0x20);
    EXPECT_EQ(entry.rgbRed, 0x10);
    EXPECT_EQ(entry.rgbReserved, 0);
    TChunkPLTE* palette = First<TChunkPLTE>(image);
    // ColorEntry puts red in the highest byte, the reverse of a COLORREF, which would be 0x302010
    // for the same entry.
    EXPECT_EQ(palette->ColorEntry(0), 0x102030u);
    // The palette has two entries, so index 2 is the first invalid one, even though the colour
    // table behind it has room for more.
    ExpectPngError([&] { palette->ColorEntry(2); }, kPngErrorNoSuchPaletteEntry);
    EXPECT_EQ(pngtest::SavedChunkData(image, "PLTE"), (Bytes{0x10, 0x20, 0x30, 1, 2, 3}));

    TPNGObject empty;
    ASSERT_EQ(LoadWith(empty, 3, Chunk("PLTE", {})), "");
    ExpectPngError([&] { First<TChunkPLTE>(empty)->ColorEntry(0); }, kPngErrorNoSuchPaletteEntry);
}

TEST(Palette, CopyTakesTheCountOnly) {
    TPNGObject image;
    ASSERT_EQ(LoadWith(image, 3, Chunk("PLTE", Bytes(9, 1))), "");
    TPNGObject other;
    TChunkPLTE copy(&other);
    copy.CopyFrom(*First<TChunkPLTE>(image));
    EXPECT_EQ(copy.EntryCount, 3);
    // The three entries are counted but their nine data bytes are not carried over, so the copy's
    // own payload stays empty.
    EXPECT_EQ(copy.PayloadSize, 0);
    TChunkgAMA gamma(&other);
    // Copying between different chunk classes is refused in both directions.
    ExpectPngError([&] { copy.CopyFrom(gamma); }, kPngErrorIncompatibleChunks);
    ExpectPngError([&] { gamma.CopyFrom(copy); }, kPngErrorIncompatibleChunks);
}

TEST(Transparency, PaletteAlphaAndColourKeys) {
    struct Case {
        const char* name;
        Bytes data;
        bool colorKey;
    };
    // IsColorKey is set when exactly one entry is below 255. The value 0x80 counts as much as 0,
    // two such entries clear the flag, and so does having none.
    const Case cases[] = {
        {"one transparent entry", {0xFF, 0x00, 0xFF}, true},
        {"one half-transparent entry", {0xFF, 0x80}, true},
        {"two transparent entries", {0x00, 0x00}, false},
        {"no data", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        ASSERT_EQ(LoadWith(image, 3, Concat({Chunk("PLTE", Bytes(6, 9)), Chunk("tRNS", c.data)})),
                  "");
        const TChunktRNS* transparency = First<TChunktRNS>(image);
        EXPECT_EQ(transparency->IsColorKey, c.colorKey);
        // Entries beyond the chunk's data must read as 255, fully opaque, so the whole table is
        // checked and not only the supplied part.
        for (size_t i = 0; i < 256; ++i) {
            EXPECT_EQ(transparency->AlphaTable[i], i < c.data.size() ? c.data[i] : 255) << i;
        }
    }
    // 257 alpha values exceed the 256-entry table. The palette's own size is not the limit: the
    // first case above loads three alpha values for two entries.
    TPNGObject image;
    EXPECT_EQ(
        LoadWith(image, 3, Concat({Chunk("PLTE", Bytes(6, 9)), Chunk("tRNS", Bytes(257, 0))})),
        "EPNGInvalidPalette");
}

TEST(Transparency, KeyColourByColourType) {
    struct Case {
        const char* name;
        uint8_t colorType;
        Bytes chunks;
        COLORREF key;
    };
    // For a palette image the key is the colour of an entry whose alpha is 0. Alpha 0x80 sets
    // IsColorKey but gives no key, so the result is 0. RGBA also gives 0, although its chunk has
    // data.
    const Case cases[] = {
        // The high byte of the grey sample, in all three components.
        {"grey", 0, Chunk("tRNS", {0x12, 0x34}), 0x121212},
        // The low byte of each sample; red in the lowest bits of a platform colour.
        {"RGB", 2, Chunk("tRNS", {0x00, 0x10, 0x00, 0x20, 0x00, 0x30}), 0x302010},
        {"palette", 3,
         Concat({Chunk("PLTE", {1, 2, 3, 0x40, 0x50, 0x60}), Chunk("tRNS", {0xFF, 0x00})}),
         0x605040},
        {"palette without a transparent entry", 3,
         Concat({Chunk("PLTE", {1, 2, 3}), Chunk("tRNS", {0x80})}), 0},
        {"RGBA", 6, Chunk("tRNS", {0, 1, 0, 2, 0, 3}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        ASSERT_EQ(LoadWith(image, c.colorType, c.chunks), "");
        EXPECT_EQ(First<TChunktRNS>(image)->KeyColor(), c.key);
    }
    // Entry 0 is transparent but the palette is empty, so looking up its colour raises the palette
    // error instead of returning a default.
    TPNGObject noPalette;
    ASSERT_EQ(LoadWith(noPalette, 3, Concat({Chunk("PLTE", {}), Chunk("tRNS", {0x00})})), "");
    ExpectPngError([&] { First<TChunktRNS>(noPalette)->KeyColor(); }, kPngErrorNoSuchPaletteEntry);
}

TEST(Transparency, SetKeyColourWritesTheFormOfTheColourType) {
    const COLORREF key = RGB(0x11, 0x22, 0x33);
    // The key colour stands at entries 3 and 4. The first match wins, so the expected chunk ends
    // at entry 3 with alpha 0 and the three entries before it at 255.
    Bytes paletteWithKey = {0, 0, 0, 1, 1, 1, 2, 2, 2, 0x11, 0x22, 0x33, 0x11, 0x22, 0x33};
    struct Case {
        const char* name;
        uint8_t colorType;
        Bytes chunks;
        Bytes written;
    };
    const Case cases[] = {
        {"grey", 0, Chunk("tRNS", {9, 9}), {0x00, 0x11}},
        {"RGB", 2, Chunk("tRNS", {9, 9, 9, 9, 9, 9}), {0x00, 0x11, 0x00, 0x22, 0x00, 0x33}},
        {"palette entry 3",
         3,
         Concat({Chunk("PLTE", paletteWithKey), Chunk("tRNS", {9})}),
         {0xFF, 0xFF, 0xFF, 0x00}},
        {"palette without the colour",
         3,
         Concat({Chunk("PLTE", {1, 2, 3}), Chunk("tRNS", {9})}),
         {0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        ASSERT_EQ(LoadWith(image, c.colorType, c.chunks), "");
        TChunktRNS* transparency = First<TChunktRNS>(image);
        transparency->SetKeyColor(key);
        EXPECT_TRUE(transparency->IsColorKey);
        // None of the old 9s may survive: the chunk is rewritten in full, and for a palette its
        // length follows the chosen entry, four bytes for entry 3 and one for entry 0.
        EXPECT_EQ(pngtest::SavedChunkData(image, "tRNS"), c.written);
    }
}

TEST(Transparency, CopyCarriesTableAndKind) {
    TPNGObject image;
    ASSERT_EQ(LoadWith(image, 3, Concat({Chunk("PLTE", Bytes(6, 1)), Chunk("tRNS", {0xFF, 0})})),
              "");
    TPNGObject other;
    TChunktRNS copy(&other);
    // Unlike the palette chunk's CopyFrom, this one takes the table, the flag and the payload
    // size, so the copy is complete although its image has no header.
    copy.CopyFrom(*First<TChunktRNS>(image));
    EXPECT_TRUE(copy.IsColorKey);
    EXPECT_EQ(copy.AlphaTable[1], 0);
    EXPECT_EQ(copy.AlphaTable[2], 255);
    EXPECT_EQ(copy.PayloadSize, 2);
}

TEST(Gamma, ValueIsKeptAndNormalisedToFourBytes) {
    TPNGObject fresh;
    TChunkgAMA created(&fresh);
    EXPECT_EQ(created.GammaValue(), 1u);
    EXPECT_EQ(created.PayloadSize, 4);

    struct Case {
        const char* name;
        Bytes data;
        uint32_t value;
        Bytes written;
    };
    // The value is big-endian: 0xB18F is 45455. A fifth byte is dropped, and a missing fourth is
    // filled with zero at the end, so 00 00 B1 reads as 0x0000B100 and not as 0xB1.
    const Case cases[] = {
        {"four bytes", {0x00, 0x00, 0xB1, 0x8F}, 45455, {0x00, 0x00, 0xB1, 0x8F}},
        {"five bytes", {0x00, 0x00, 0xB1, 0x8F, 0x00}, 45455, {0x00, 0x00, 0xB1, 0x8F}},
        {"three bytes", {0x00, 0x00, 0xB1}, 0xB100, {0x00, 0x00, 0xB1, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        ASSERT_EQ(LoadWith(image, 2, Chunk("gAMA", c.data)), "");
        TChunkgAMA* gamma = First<TChunkgAMA>(image);
        EXPECT_EQ(gamma->PayloadSize, 4);
        EXPECT_EQ(gamma->GammaValue(), c.value);
        EXPECT_EQ(pngtest::SavedChunkData(image, "gAMA"), c.written);
        TChunkgAMA copy(&fresh);
        copy.CopyFrom(*gamma);
        EXPECT_EQ(copy.GammaValue(), c.value);
    }
}

TEST(Gamma, DoesNotChangeDecodedPixels) {
    // A filter byte of 0, then the RGB pixels (10, 200, 30) and (40, 50, 250). Mid-range samples
    // are used because a gamma curve leaves 0 and 255 where they are.
    Bytes raw = {0, 10, 200, 30, 40, 50, 250};
    Bytes header = pngtest::HeaderData(2, 1, 8, 2);
    TPNGObject plain, withGamma;
    ASSERT_EQ(pngtest::LoadInto(plain, pngtest::MakePng(header, raw)), "");
    ASSERT_EQ(pngtest::LoadInto(
                  withGamma, pngtest::MakePngWith(header, Chunk("gAMA", {0, 0, 0xB1, 0x8F}), raw)),
              "");
    for (uint32_t x = 0; x < 2; ++x) {
        EXPECT_EQ(pngtest::BufferPixel(withGamma, x, 0), pngtest::BufferPixel(plain, x, 0));
    }
    // Ties the result to a fixed value, red 0x0A, green 0xC8, blue 0x1E, so two images that are
    // wrong in the same way do not pass.
    EXPECT_EQ(pngtest::BufferPixel(plain, 0, 0), 0x0AC81Eu);
}

}  // namespace
