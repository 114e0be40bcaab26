// Damage to two small good files, one byte patch at a time, each with the outcome the reader
// must reach: signature, chunk lengths, chunk types, CRCs, header fields, palette and
// transparency lengths and the zlib stream's own bytes. Patches inside a chunk's data come
// with a corrected CRC, so that the reader gets past the frame to the field itself. Then both
// files are cut at every length. Nothing here may crash, hang or end in anything but one of
// the codec's own errors.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "png/PngTestSupport.h"
#include "png/TPNGObject.h"

namespace {

using pngtest::Bytes;
using pngtest::Chunk;
using pngtest::Concat;

// A 4 x 4 palette image (two bits per pixel, four colours, two of them see-through).
Bytes PaletteFixture() {
    Bytes raw;
    for (int row = 0; row < 4; ++row) {
        raw.push_back(0);
        raw.push_back(static_cast<uint8_t>(0x1B + row));
    }
    return pngtest::MakePngWith(
        pngtest::HeaderData(4, 4, 2, 3),
        Concat({Chunk("PLTE", Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}),
                Chunk("tRNS", Bytes{0, 128})}),
        raw);
}

// A 3 x 3 RGBA image with a gamma chunk.
Bytes RgbaFixture() {
    Bytes raw;
    for (int row = 0; row < 3; ++row) {
        raw.push_back(static_cast<uint8_t>(row));  // filter types none, sub and up
        for (int x = 0; x < 3; ++x) {
            raw.insert(raw.end(), {static_cast<uint8_t>(80 * x), 40, 200,
                                   static_cast<uint8_t>(x == 1 ? 0 : 255)});
        }
    }
    return pngtest::MakePngWith(pngtest::HeaderData(3, 3, 8, 6),
                                Chunk("gAMA", Bytes{0, 0, 0xB1, 0x8F}), raw);
}

uint32_t Big32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Offset of the length field of the first chunk of the type.
size_t ChunkAt(const Bytes& png, const std::string& type) {
    size_t at = 8;
    while (at + 12 <= png.size()) {
        if (std::string(png.begin() + at + 4, png.begin() + at + 8) == type) {
            return at;
        }
        at += 12 + Big32(png, at);
    }
    ADD_FAILURE() << "no " << type << " chunk";
    return 0;
}

// Recomputes the CRC of the chunk whose length field is at the offset (zlib's CRC, not ours).
void RefreshCrc(Bytes& png, size_t chunk) {
    uint32_t length = Big32(png, chunk);
    uLong crc = crc32(0, png.data() + chunk + 4, 4 + length);
    for (int i = 0; i < 4; ++i) {
        png[chunk + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
}

using Patch = std::function<void(Bytes&)>;

// Sets bytes at an offset into the file.
Patch AtFileOffset(size_t offset, const Bytes& bytes) {
    return [=](Bytes& png) { std::copy(bytes.begin(), bytes.end(), png.begin() + offset); };
}

// Sets bytes at an offset into a chunk counted from its length field (0 length, 4 type, 8
// data); a patch of the type or the data gets a matching CRC.
Patch InChunk(const std::string& type, size_t offset, const Bytes& bytes) {
    return [=](Bytes& png) {
        size_t chunk = ChunkAt(png, type);
        std::copy(bytes.begin(), bytes.end(), png.begin() + chunk + offset);
        if (offset >= 4 && offset < 8 + Big32(png, chunk)) {
            RefreshCrc(png, chunk);
        }
    };
}

// Flips the last byte of the chunk's CRC.
Patch BadCrc(const std::string& type) {
    return [=](Bytes& png) {
        size_t chunk = ChunkAt(png, type);
        png[chunk + 11 + Big32(png, chunk)] ^= 0x01;
    };
}

// Replaces a chunk's data (the frame follows the new length).
Patch NewData(const std::string& type, const Bytes& data) {
    return [=](Bytes& png) {
        size_t chunk = ChunkAt(png, type);
        Bytes replacement = Chunk(type, data);
        png.erase(png.begin() + chunk, png.begin() + chunk + 12 + Big32(png, chunk));
        png.insert(png.begin() + chunk, replacement.begin(), replacement.end());
    };
}

struct PatchCase {
    const char* name;
    Bytes (*fixture)();
    Patch patch;
    const char* outcome;  // "" when the file still loads, else the codec's error class
};

const std::vector<PatchCase>& PatchCases() {
    // Offsets into the image data chunk's data: 0 and 1 are the zlib header, 2 starts the
    // first deflate block, and the last four bytes are the Adler-32 check.
    static const std::vector<PatchCase> cases = {
        // Signature.
        {"signature first byte", PaletteFixture, AtFileOffset(0, {0x88}), "EPNGInvalidFileHeader"},
        {"signature line end turned to LF", PaletteFixture, AtFileOffset(4, {0x0A}),
         "EPNGInvalidFileHeader"},
        {"signature last byte", RgbaFixture, AtFileOffset(7, {0x00}), "EPNGInvalidFileHeader"},
        // Lengths.
        {"header length 12", PaletteFixture, InChunk("IHDR", 0, {0, 0, 0, 12}), "EPngInvalidCRC"},
        {"header length 2^31", PaletteFixture, InChunk("IHDR", 0, {0x80, 0, 0, 0}),
         "EPngInvalidCRC"},
        {"palette length all ones", PaletteFixture, InChunk("PLTE", 0, {0xFF, 0xFF, 0xFF, 0xFF}),
         "EPngInvalidCRC"},
        {"image data one byte longer", RgbaFixture,
         [](Bytes& png) { ++png[ChunkAt(png, "IDAT") + 3]; }, "EPngInvalidCRC"},
        {"end chunk claims data", RgbaFixture, InChunk("IEND", 0, {0, 0, 0, 1}), "EPngInvalidCRC"},
        // Types.
        {"header type misspelt", PaletteFixture, InChunk("IHDR", 7, {'X'}), "EPNGIHDRNotFirst"},
        {"image data type unknown and critical", RgbaFixture, InChunk("IDAT", 7, {'X'}),
         "EPNGUnknownCriticalChunk"},
        {"palette type made ancillary", PaletteFixture, InChunk("PLTE", 4, {'p'}), ""},
        {"end type made ancillary", RgbaFixture, InChunk("IEND", 4, {'i'}), "EPngUnexpectedEnd"},
        // CRCs.
        {"header CRC", PaletteFixture, BadCrc("IHDR"), "EPngInvalidCRC"},
        {"palette CRC", PaletteFixture, BadCrc("PLTE"), "EPngInvalidCRC"},
        {"transparency CRC", PaletteFixture, BadCrc("tRNS"), "EPngInvalidCRC"},
        {"gamma CRC", RgbaFixture, BadCrc("gAMA"), "EPngInvalidCRC"},
        {"image data CRC", RgbaFixture, BadCrc("IDAT"), "EPngInvalidCRC"},
        // Header fields.
        {"width 0", RgbaFixture, InChunk("IHDR", 8, {0, 0, 0, 0}), "EPngInvalidIHDR"},
        {"height 0", RgbaFixture, InChunk("IHDR", 12, {0, 0, 0, 0}), "EPngInvalidIHDR"},
        {"width 65536", RgbaFixture, InChunk("IHDR", 8, {0, 1, 0, 0}), "EPNGSizeExceeds"},
        {"height 2^31", RgbaFixture, InChunk("IHDR", 12, {0x80, 0, 0, 0}), "EPNGSizeExceeds"},
        {"bit depth 3", PaletteFixture, InChunk("IHDR", 16, {3}), "EPngInvalidIHDR"},
        // Taken like 16-bit grey, for which the image data is then far too short.
        {"palette at 16 bits", PaletteFixture, InChunk("IHDR", 16, {16}), "EPNGZLIBError"},
        {"colour type 5", RgbaFixture, InChunk("IHDR", 17, {5}), "EPngInvalidIHDR"},
        {"compression method 1", RgbaFixture, InChunk("IHDR", 18, {1}), "EPNGUnknownCompression"},
        {"interlace method 2", RgbaFixture, InChunk("IHDR", 20, {2}), "EPNGUnknownInterlace"},
        // Palette and transparency lengths.
        // No entries is a whole number of them; the colour table simply stays black.
        {"palette of no entries", PaletteFixture, NewData("PLTE", {}), ""},
        {"palette length not a multiple of 3", PaletteFixture,
         NewData("PLTE", Bytes{1, 2, 3, 4, 5, 6, 7}), "EPNGInvalidPalette"},
        {"palette of 257 entries", PaletteFixture, NewData("PLTE", Bytes(771, 7)),
         "EPNGInvalidPalette"},
        // Each transparency length from none to more entries than a palette can have.
        {"transparency empty", PaletteFixture, NewData("tRNS", {}), ""},
        {"transparency longer than the palette", PaletteFixture,
         NewData("tRNS", Bytes{0, 1, 2, 3, 4, 5}), ""},
        {"transparency of 300 entries", PaletteFixture, NewData("tRNS", Bytes(300, 0)),
         "EPNGInvalidPalette"},
        // The zlib stream's header, first block and check value.
        {"zlib method 9", RgbaFixture, InChunk("IDAT", 8, {0x79}), "EPNGZLIBError"},
        {"zlib header check", RgbaFixture,
         [](Bytes& png) {
             size_t chunk = ChunkAt(png, "IDAT");
             png[chunk + 9] ^= 0x01;
             RefreshCrc(png, chunk);
         },
         "EPNGZLIBError"},
        {"zlib preset dictionary flag", RgbaFixture,
         [](Bytes& png) {
             size_t chunk = ChunkAt(png, "IDAT");
             // FDICT set, FCHECK chosen so the header still divides by 31.
             png[chunk + 9] = 0xF9;
             RefreshCrc(png, chunk);
         },
         "EPNGZLIBError"},
        {"deflate block type 3", RgbaFixture,
         [](Bytes& png) {
             size_t chunk = ChunkAt(png, "IDAT");
             png[chunk + 10] |= 0x06;
             RefreshCrc(png, chunk);
         },
         "EPNGZLIBError"},
        {"Adler-32 check", RgbaFixture,
         [](Bytes& png) {
             size_t chunk = ChunkAt(png, "IDAT");
             png[chunk + 7 + Big32(png, chunk)] ^= 0x01;
             RefreshCrc(png, chunk);
         },
         "EPNGZLIBError"},
    };
    return cases;
}

TEST(CorruptPng, EachPatchEndsInItsOutcome) {
    for (const PatchCase& c : PatchCases()) {
        SCOPED_TRACE(c.name);
        Bytes png = c.fixture();
        c.patch(png);
        ASSERT_NE(png, c.fixture()) << "the patch changed nothing";
        TPNGObject image;
        EXPECT_EQ(pngtest::LoadInto(image, png), c.outcome);
    }
}

// Both fixtures are good to begin with, and every cut of them ends in one of the codec's own
// errors (the end arrives inside a chunk or before the image is complete).
TEST(CorruptPng, EveryCutOfEachFixtureEndsInACodecError) {
    const std::vector<std::string> codecErrors = {"EPNGInvalidFileHeader", "EPngUnexpectedEnd",
                                                  "EPngInvalidCRC", "EPNGZLIBError",
                                                  "EPNGNoImageData"};
    for (Bytes (*fixture)() : {PaletteFixture, RgbaFixture}) {
        const Bytes good = fixture();
        TPNGObject whole;
        ASSERT_EQ(pngtest::LoadInto(whole, good), "");
        for (size_t length = 0; length < good.size(); ++length) {
            SCOPED_TRACE(length);
            TPNGObject image;
            std::string outcome =
                pngtest::LoadInto(image, Bytes(good.begin(), good.begin() + length));
            EXPECT_NE(std::find(codecErrors.begin(), codecErrors.end(), outcome), codecErrors.end())
                << outcome;
        }
    }
}

}  // namespace
