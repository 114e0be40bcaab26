// BMP files as TBitmap reads and writes them. Every fixture is assembled field by field, so
// the expectations do not lean on our own writer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Exception.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "support/BmpFile.h"

namespace {

using testsupport::BmpFile;
using testsupport::Bytes;
using testsupport::Get32;
using testsupport::Put16;
using testsupport::Put32;
using testsupport::Rows32;

// Assembles BMP files in memory, loads them into TBitmap through a TMemoryStream, and checks the
// pixel format, row order, pixel words and the bytes written back. File32 supplies the 2x2 32-bit
// file that many tests use as it is or change in a few fields. Words reads four bytes per pixel,
// so a bitmap in another format must first be converted with SetPixelFormat. The pixels below are
// listed top row first and differ in their fourth byte, so a load that clears or fills that byte
// fails.
const std::vector<uint32_t> kPixels2x2 = {0x80112233, 0xFF445566, 0x00778899, 0x01AABBCC};

// A negative height marks a file whose rows run from the top. The sign and the order in which
// Rows32 lays out the rows must agree, or the image comes out upside down.
BmpFile File32(bool topDown) {
    BmpFile f;
    f.height = topDown ? -2 : 2;
    f.pixels = Rows32(kPixels2x2, 2, topDown);
    return f;
}

// The stream ends with this function, while the tests go on to read and save the bitmap, so the
// bitmap must not depend on the stream's memory. An exception from ReadFromStream passes through
// to the caller.
void Load(TBitmap& bitmap, const Bytes& file) {
    TMemoryStream stream;
    stream.Write(file.data(), static_cast<int64_t>(file.size()));
    // Writing leaves the position at the end, where the bitmap would find nothing to read.
    stream.SetPosition(0);
    bitmap.ReadFromStream(stream);
}

Bytes Save(TBitmap& bitmap) {
    TMemoryStream stream;
    bitmap.WriteToStream(stream);
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

std::vector<uint32_t> Words(const TBitmap& bitmap) {
    std::vector<uint32_t> words;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        // Asks for each row separately, because the rows of a bottom-up bitmap lie in memory in
        // the opposite order.
        const uint8_t* row = bitmap.ScanLine(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            uint32_t w;
            std::memcpy(&w, row + 4 * x, 4);
            words.push_back(w);
        }
    }
    return words;
}

TEST(TBitmapBmp, ThirtyTwoBitFilesRoundTripInTheirRowOrder) {
    for (bool topDown : {false, true}) {
        BmpFile f = File32(topDown);
        f.colorsImportant = 7;
        Bytes file = f.Build();
        TBitmap bitmap;
        Load(bitmap, file);
        EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
        EXPECT_EQ(bitmap.IsTopDown(), topDown);
        EXPECT_EQ(Words(bitmap), kPixels2x2) << "row 0 must be the top row";
        // The two resolutions differ, so swapping them would show.
        EXPECT_EQ(bitmap.FileInfo().xPelsPerMeter, 3780);
        EXPECT_EQ(bitmap.FileInfo().yPelsPerMeter, 2835);
        EXPECT_EQ(Save(bitmap), file) << (topDown ? "top-down" : "bottom-up");
    }
}

TEST(TBitmapBmp, LargerInfoHeadersAreWrittenBackAsFortyBytes) {
    // The sizes of the version 4 and version 5 info headers.
    for (uint32_t headerSize : {108u, 124u}) {
        BmpFile big = File32(false);
        big.headerSize = headerSize;
        big.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};  // present, not in use
        TBitmap bitmap;
        Load(bitmap, big.Build());
        ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);

        Bytes saved = Save(bitmap);
        EXPECT_EQ(saved, File32(false).Build()) << headerSize;
        // Offset 10 holds where the pixels start: 14 bytes of file header plus 40 of info header.
        // The size of the info header itself is at offset 14.
        EXPECT_EQ(Get32(saved, 10), 54u);
        EXPECT_EQ(Get32(saved, 14), 40u);
    }
}

TEST(TBitmapBmp, CoreHeaderComesBackAsCore) {
    BmpFile core = File32(false);
    core.headerSize = 12;
    Bytes file = core.Build();
    TBitmap bitmap;
    Load(bitmap, file);
    EXPECT_TRUE(bitmap.FileInfo().coreHeader);
    EXPECT_EQ(Words(bitmap), kPixels2x2);
    Bytes saved = Save(bitmap);
    EXPECT_EQ(saved, file);
    // 14 bytes of file header plus the 12-byte core header.
    EXPECT_EQ(Get32(saved, 10), 26u);
}

TEST(TBitmapBmp, CoreHeaderColourTableHasThreeByteEntries) {
    BmpFile core;
    core.headerSize = 12;
    core.bitCount = 1;
    // With three bytes to an entry the second colour starts at byte 3 of the table; reading
    // four-byte entries would give wrong colours.
    core.colorTable = {0x102030, 0xA0B0C0};
    core.pixels = {0x40, 0, 0, 0, 0x80, 0, 0, 0};  // bottom row: 0 1; top row: 1 0
    Bytes file = core.Build();
    TBitmap bitmap;
    Load(bitmap, file);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf1bit);
    // Saved before the conversion below, which would change the format and with it the file
    // written.
    EXPECT_EQ(Save(bitmap), file);
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    EXPECT_EQ(Words(bitmap),
              (std::vector<uint32_t>{0x00A0B0C0, 0x00102030, 0x00102030, 0x00A0B0C0}));
}

TEST(TBitmapBmp, ColourTableOfA32BitFileIsKept) {
    BmpFile f = File32(true);
    // Pixels of 32 bits do not index a table, so these entries matter only for writing the file
    // back: 3 entries of 4 bytes move the pixels from 54 to 66.
    f.colorsUsed = 3;
    f.colorTable = {0x010203, 0x040506, 0x070809};
    Bytes file = f.Build();
    TBitmap bitmap;
    Load(bitmap, file);
    EXPECT_EQ(bitmap.FileInfo().colorTable.size(), 3u);
    Bytes saved = Save(bitmap);
    EXPECT_EQ(saved, file);
    EXPECT_EQ(Get32(saved, 10), 54u + 12u);
}

TEST(TBitmapBmp, PixelsAreTakenFromTheDataOffsetAfterAGap) {
    BmpFile f = File32(false);
    // The pixels now start at 60 instead of 54, so a reader that computes the start from the
    // header size takes the wrong bytes.
    f.gap = 6;
    TBitmap bitmap;
    Load(bitmap, f.Build());
    EXPECT_EQ(Words(bitmap), kPixels2x2);
    EXPECT_EQ(Save(bitmap), File32(false).Build());  // written back without the gap
}

TEST(TBitmapBmp, MissingPixelsOfAShortFileAreZero) {
    Bytes file = File32(true).Build();
    // In a top-down file the bottom right pixel comes last. 0x01AABBCC is stored as CC BB AA 01,
    // so losing two bytes leaves 0x0000BBCC.
    file.resize(file.size() - 2);  // the last pixel loses its two upper bytes
    TBitmap bitmap;
    Load(bitmap, file);
    EXPECT_EQ(Words(bitmap),
              (std::vector<uint32_t>{0x80112233, 0xFF445566, 0x00778899, 0x0000BBCC}));
}

// Each format loads into the pixel format it is and gives its colours on conversion to 32
// bits (fourth byte 0).
TEST(TBitmapBmp, EveryPixelLayoutLoadsWithItsColours) {
    struct Layout {
        const char* name;
        BmpFile file;
        TPixelFormat format;
        std::vector<uint32_t> colours;  // top row first
    };
    auto make = [](uint16_t bitCount, uint32_t compression, std::vector<uint32_t> masks,
                   std::vector<uint32_t> table, Bytes pixels) {
        BmpFile f;
        f.bitCount = bitCount;
        f.compression = compression;
        f.masks = std::move(masks);
        f.colorTable = std::move(table);
        // Counts the entries in f.colorTable, since the parameter has already been moved from.
        f.colorsUsed = static_cast<uint32_t>(f.colorTable.size());
        f.pixels = std::move(pixels);
        return f;
    };
    // Pixel bytes are given bottom row first and colours top row first. In the 4-bit case 0x20 is
    // the bottom row with indexes 2 and 0, and 0x01 the top row with 0 and 1. Rows are padded to
    // four bytes, which is why each 24-bit row ends in two zeros.
    std::vector<Layout> layouts = {
        {"1-bit",
         make(1, 0, {}, {0x000000, 0xFFFFFF}, {0x40, 0, 0, 0, 0x80, 0, 0, 0}),
         TPixelFormat::pf1bit,
         {0xFFFFFF, 0x000000, 0x000000, 0xFFFFFF}},
        {"4-bit",
         make(4, 0, {}, {0x111111, 0x222222, 0x333333}, {0x20, 0, 0, 0, 0x01, 0, 0, 0}),
         TPixelFormat::pf4bit,
         {0x111111, 0x222222, 0x333333, 0x111111}},
        {"8-bit",
         make(8, 0, {}, {0xAA0000, 0x00BB00, 0x0000CC}, {2, 1, 0, 0, 0, 2, 0, 0}),
         TPixelFormat::pf8bit,
         {0xAA0000, 0x0000CC, 0x0000CC, 0x00BB00}},
        // 5-5-5: red 31, green 0, blue 10 is 0x7C0A; 10 of 31 is 82 of 255.
        {"16-bit",
         make(16, 0, {}, {}, {0x0A, 0x7C, 0xFF, 0x7F, 0, 0, 0xE0, 0x03}),
         TPixelFormat::pf15bit,
         {0x000000, 0x00FF00, 0xFF0052, 0xFFFFFF}},
        // 5-6-5: green 20 of 63 is 81 of 255.
        {"16-bit 5-6-5 fields",
         make(16, 3, {0xF800, 0x07E0, 0x001F}, {}, {0x80, 0x02, 0x1F, 0xF8, 0, 0, 0xFF, 0xFF}),
         TPixelFormat::pf16bit,
         {0x000000, 0xFFFFFF, 0x005100, 0xFF00FF}},
        {"24-bit",
         make(24, 0, {}, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}),
         TPixelFormat::pf24bit,
         {0x090807, 0x0C0B0A, 0x030201, 0x060504}},
        {"32-bit fields",
         make(32, 3, {0x000000FF, 0x0000FF00, 0x00FF0000}, {},
              Rows32({0x00030201, 0xFF060504, 0x00090807, 0x000C0B0A}, 2, false)),
         TPixelFormat::pfCustom,
         {0x010203, 0x040506, 0x070809, 0x0A0B0C}},
    };
    for (Layout& layout : layouts) {
        TBitmap bitmap;
        Load(bitmap, layout.file.Build());
        // Checked before the conversion, which replaces the format the file was loaded in.
        EXPECT_EQ(bitmap.PixelFormat(), layout.format) << layout.name;
        bitmap.SetPixelFormat(TPixelFormat::pf32bit);
        EXPECT_EQ(Words(bitmap), layout.colours) << layout.name;
    }
}

TEST(TBitmapBmp, MasksInsideALargerHeaderAreUsed) {
    BmpFile f;
    f.headerSize = 124;
    f.bitCount = 16;
    f.compression = 3;
    // Read as 5-5-5 without these masks, the red pixel 0xF800 would have red 30 of 31 and miss
    // full intensity.
    f.masks = {0xF800, 0x07E0, 0x001F, 0};
    f.pixels = {0x00, 0xF8, 0xE0, 0x07, 0, 0, 0x1F, 0x00};
    TBitmap bitmap;
    Load(bitmap, f.Build());
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf16bit);
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    EXPECT_EQ(Words(bitmap), (std::vector<uint32_t>{0x000000, 0x0000FF, 0xFF0000, 0x00FF00}));
}

// Bytes written over a good file at a given offset. Without a second change secondBytes is empty
// and its copy writes nothing.
struct Patch {
    const char* name;
    size_t offset;
    Bytes bytes;
    size_t secondOffset = 0;  // a second change where one alone would not show the fault
    Bytes secondBytes = {};
};

// One good 2x2 32-bit file (40-byte header) and the single changes that must each make it
// unusable.
TEST(TBitmapBmp, RefusesMalformedFilesAndKeepsTheBitmap) {
    auto le32 = [](uint32_t v) {
        Bytes b;
        Put32(b, v);
        return b;
    };
    // Several values sit right at a limit: data offset 53 is one short of the 54 bytes of headers,
    // and 257 colours are one more than 8 bits can index. 200 colours would need 800 bytes in a
    // file of 70. Height -2^31 has no positive counterpart in 32 bits, so it cannot simply be
    // negated.
    const Patch patches[] = {
        {"signature", 0, {'B', 'A'}},
        {"data offset 0", 10, le32(0)},
        {"data offset inside the header", 10, le32(53)},
        {"header size 0", 14, le32(0)},
        {"header size 20", 14, le32(20)},
        {"header size 39", 14, le32(39)},
        {"header size beyond the file", 14, le32(0xFFFFFFF0)},
        {"header size 44 with bit fields", 14, le32(44), 30, le32(3)},
        {"width 0", 18, le32(0)},
        {"negative width", 18, le32(0xFFFFFFFF)},
        {"height 0", 22, le32(0)},
        {"height -2^31", 22, le32(0x80000000)},
        {"planes 0", 26, {0, 0}},
        {"planes 2", 26, {2, 0}},
        {"bit count 0", 28, {0, 0}},
        {"bit count 2", 28, {2, 0}},
        {"bit count 48", 28, {48, 0}},
        {"run-length 8", 30, le32(1)},
        {"run-length 4", 30, le32(2)},
        {"embedded JPEG", 30, le32(4)},
        {"embedded PNG", 30, le32(5)},
        {"colours used 257", 46, le32(257)},
        {"colours used beyond the file", 46, le32(200)},
        {"width 2^31-1", 18, le32(0x7FFFFFFF)},
        {"height 2^31-1", 22, le32(0x7FFFFFFF)},
        {"height -(2^31-1)", 22, le32(0x80000001)},
    };
    for (const Patch& patch : patches) {
        Bytes file = File32(false).Build();
        std::copy(patch.bytes.begin(), patch.bytes.end(), file.begin() + patch.offset);
        std::copy(patch.secondBytes.begin(), patch.secondBytes.end(),
                  file.begin() + patch.secondOffset);
        TBitmap bitmap;
        // The bitmap starts out top-down while the patched file is bottom-up with the same pixels,
        // so the row order reveals a refused load that has already changed something.
        Load(bitmap, File32(true).Build());
        EXPECT_THROW(Load(bitmap, file), EInvalidGraphic) << patch.name;
        EXPECT_EQ(Words(bitmap), kPixels2x2) << patch.name;
        EXPECT_TRUE(bitmap.IsTopDown()) << patch.name;
    }
}

TEST(TBitmapBmp, BitFieldsNeedSixteenOrThirtyTwoBits) {
    BmpFile f;
    f.bitCount = 24;
    f.compression = 3;
    f.masks = {0xFF0000, 0xFF00, 0xFF};
    // Two rows of 6 bytes padded to 8, so the pixels are complete and the bit count is the reason
    // for the refusal.
    f.pixels = Bytes(16, 0);
    TBitmap bitmap;
    EXPECT_THROW(Load(bitmap, f.Build()), EInvalidGraphic);
    EXPECT_TRUE(bitmap.IsEmpty());
}

// Every prefix of a good file either loads or is refused with the bitmap's own error.
TEST(TBitmapBmp, FileCutAtEveryLengthEndsCleanly) {
    BmpFile f = File32(false);
    f.bitCount = 8;
    f.colorTable = {0x000000, 0xFFFFFF};
    f.colorsUsed = 2;
    // Two rows of two 8-bit pixels, each padded to four bytes.
    f.pixels = Bytes(8, 1);
    Bytes file = f.Build();
    size_t pixelStart = f.DataOffset();
    for (size_t length = 0; length < file.size(); ++length) {
        Bytes cut(file.begin(), file.begin() + length);
        TBitmap bitmap;
        bool loaded = false;
        // Only EInvalidGraphic counts as a refusal; an exception of another type escapes the
        // handler and fails the test.
        try {
            Load(bitmap, cut);
            loaded = true;
        } catch (const EInvalidGraphic&) {
        }
        // Loading needs the headers, the table and at least half of the pixels.
        EXPECT_EQ(loaded, length >= pixelStart + 4) << length;
        // A load that is refused must leave the new bitmap empty, not partly set up.
        EXPECT_EQ(bitmap.IsEmpty(), !loaded) << length;
    }
}

TEST(TBitmapBmp, EmptyBitmapIsNotWritten) {
    TBitmap bitmap;
    TMemoryStream stream;
    EXPECT_THROW(bitmap.WriteToStream(stream), EInvalidGraphic);
    // The check has to come before the first byte is written, or a header would be left in the
    // stream.
    EXPECT_EQ(stream.Size(), 0);
}

}  // namespace
