// The image header: which headers are accepted, the pixel and alpha buffer layout for every
// colour type and bit depth, and how the header is written back and copied.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "png/PngExceptions.h"
#include "png/PngTestSupport.h"
#include "png/TChunkIHDR.h"
#include "png/TChunkPLTE.h"
#include "png/TPNGObject.h"

namespace {

using pngtest::Bytes;
using pngtest::Chunk;
using pngtest::Concat;

// Raw image data of zero samples for a non-interlaced image.
Bytes ZeroRows(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    // Samples are packed and each row is rounded up to whole bytes: 33 pixels of 2 bits take (66 +
    // 7) / 8 = 9 bytes.
    size_t rowBytes = (static_cast<size_t>(width) * bitsPerPixel + 7) / 8;
    // The extra byte per row is the filter type. Zero means None, so the samples decode to the
    // zeros stored here.
    return Bytes(height * (rowBytes + 1), 0);
}

uint32_t SampleBits(uint8_t colorType, uint8_t bitDepth) {
    // Channels by colour type. Types 1 and 5 do not exist in PNG and get 0; type 6 at depth 16
    // gives 4 x 16 = 64 bits per pixel.
    const uint32_t channels[] = {1, 0, 3, 1, 2, 0, 4};
    return colorType <= 6 ? channels[colorType] * bitDepth : bitDepth;
}

struct HeaderCase {
    const char* name;
    Bytes headerPayload;
    // Name of the exception class the load must end with, or an empty string when the header must
    // be accepted.
    const char* error;
};

TEST(Header, AcceptsAndRefusesHeaders) {
    using pngtest::HeaderData;
    // An IHDR payload has 13 bytes. One byte too many is tolerated, one too few is refused.
    Bytes longer = HeaderData(1, 1, 8, 0);
    longer.push_back(0x55);
    Bytes shorter = HeaderData(1, 1, 8, 0);
    shorter.pop_back();
    const HeaderCase cases[] = {
        {"65535 wide", HeaderData(65535, 1, 8, 0), ""},
        {"65535 high", HeaderData(1, 65535, 1, 0), ""},
        {"65536 wide", HeaderData(65536, 1, 8, 0), "EPNGSizeExceeds"},
        {"65536 high", HeaderData(1, 65536, 8, 0), "EPNGSizeExceeds"},
        {"width with its top bit set", HeaderData(0x80000001u, 1, 8, 0), "EPNGSizeExceeds"},
        {"zero width", HeaderData(0, 1, 8, 0), "EPngInvalidIHDR"},
        {"zero height", HeaderData(1, 0, 8, 0), "EPngInvalidIHDR"},
        {"compression method 1", HeaderData(1, 1, 8, 0, 0, 1), "EPNGUnknownCompression"},
        {"interlace method 2", HeaderData(1, 1, 8, 0, 2), "EPNGUnknownInterlace"},
        {"filter method 1", HeaderData(1, 1, 8, 0, 0, 0, 1), ""},
        {"14-byte header", longer, ""},
        {"12-byte header", shorter, "EPngInvalidIHDR"},
        {"colour type 1", HeaderData(1, 1, 8, 1), "EPngInvalidIHDR"},
        {"colour type 5", HeaderData(1, 1, 8, 5), "EPngInvalidIHDR"},
        {"colour type 7", HeaderData(1, 1, 8, 7), "EPngInvalidIHDR"},
        {"RGB at 4 bits", HeaderData(1, 1, 4, 2), "EPngInvalidIHDR"},
        {"RGBA at 2 bits", HeaderData(1, 1, 2, 6), "EPngInvalidIHDR"},
        {"grey and alpha at 4 bits", HeaderData(1, 1, 4, 4), "EPngInvalidIHDR"},
        {"grey at 3 bits", HeaderData(1, 1, 3, 0), "EPngInvalidIHDR"},
        {"palette at 0 bits", HeaderData(1, 1, 0, 3), "EPngInvalidIHDR"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes& h = c.headerPayload;
        uint32_t width = (h[0] << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
        uint32_t height = (h[4] << 24) | (h[5] << 16) | (h[6] << 8) | h[7];
        // An accepted header needs data for every row, or the load would fail for another reason.
        // A refused one gets two bytes only, since sizing the data by a width of 0x80000001 would
        // take about 2 GB. Payload bytes 8 and 9 are bit depth and colour type, the reverse of the
        // parameter order.
        Bytes raw = *c.error ? Bytes{0, 0} : ZeroRows(width, height, SampleBits(h[9], h[8]));
        TPNGObject image;
        EXPECT_EQ(pngtest::LoadInto(image, pngtest::MakePng(h, raw)), c.error);
        if (!*c.error) {
            EXPECT_EQ(image.WidthInPixels(), static_cast<int32_t>(width));
            EXPECT_EQ(image.HeightInPixels(), static_cast<int32_t>(height));
        }
    }
}

TEST(Header, SecondHeaderIsRefused) {
    Bytes header = pngtest::HeaderData(2, 2, 8, 0);
    // The six data bytes are complete image data, two rows of a filter byte and two grey samples,
    // so the repeated header is the only thing left to refuse.
    Bytes stream = Concat({pngtest::Signature(), Chunk("IHDR", header),
                           Chunk("IHDR", pngtest::HeaderData(2, 2, 8, 0, 1)),
                           Chunk("IDAT", pngtest::Compress(Bytes(6, 0))), Chunk("IEND", {})});
    TPNGObject image;
    EXPECT_EQ(pngtest::LoadInto(image, stream), "EPngInvalidIHDR");
    // The second header asked for Adam7, so a mode still at 0 shows that nothing was taken from
    // it.
    EXPECT_EQ(image.InterlaceMode, 0);
}

TEST(Header, ShortFileClaimingAHugeImageIsRefusedBeforeItsBuffers) {
    // About 100 bytes cannot inflate to 65535 rows of 65535 RGBA pixels, so nothing is
    // allocated; without the check the buffers would be tried (and refused for memory).
    for (uint8_t interlace : {0, 1}) {
        SCOPED_TRACE(interlace);
        Bytes stream =
            pngtest::MakePng(pngtest::HeaderData(65535, 65535, 8, 6, interlace), Bytes(200, 0));
        TPNGObject image;
        // The header calls for 65535 x (1 + 4 x 65535) bytes, about 17 GB, while deflate expands
        // its input at most about 1032 times.
        EXPECT_EQ(pngtest::LoadInto(image, stream), "EPngUnexpectedEnd");
    }
}

struct LayoutCase {
    uint8_t colorType;
    uint8_t bitDepth;
    // Bits per pixel in memory, not in the file: 2-bit samples are widened to 4, 16-bit samples
    // reduced to 8, and alpha is kept in its own plane, so RGBA has 24.
    uint16_t bufferBits;
    int32_t rowStride;  // for 33 pixels
    bool colorTable;
    bool alpha;
    int rampEntries;  // grey ramp entries (0: the table is left to PLTE or unused)
};

TEST(Header, BufferLayoutForEveryColourTypeAndDepth) {
    // The ramp follows the buffer depth too: 2-bit grey has 16 entries, not 4.
    const LayoutCase cases[] = {
        {0, 1, 1, 8, true, false, 2},      {0, 2, 4, 20, true, false, 16},
        {0, 4, 4, 20, true, false, 16},    {0, 8, 8, 36, true, false, 256},
        {0, 16, 8, 36, true, false, 256},  {2, 8, 24, 100, false, false, 0},
        {2, 16, 24, 100, false, false, 0}, {3, 1, 1, 8, true, false, 0},
        {3, 2, 4, 20, true, false, 0},     {3, 4, 4, 20, true, false, 0},
        {3, 8, 8, 36, true, false, 0},     {4, 8, 8, 36, true, true, 256},
        {4, 16, 8, 36, true, true, 256},   {6, 8, 24, 100, false, true, 0},
        {6, 16, 24, 100, false, true, 0},
    };
    // Rows are padded to a multiple of four bytes, and 33 pixels need padding at every buffer
    // depth: 5 bytes become 8, 17 become 20, 33 become 36 and 99 become 100. A stride without the
    // rounding would fail in each case.
    const uint32_t width = 33, height = 2;
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "colour type " << int(c.colorType) << ", depth " << int(c.bitDepth));
        TPNGObject image;
        ASSERT_EQ(pngtest::LoadInto(
                      image, pngtest::MakePng(
                                 pngtest::HeaderData(width, height, c.bitDepth, c.colorType),
                                 ZeroRows(width, height, SampleBits(c.colorType, c.bitDepth)))),
                  "");
        const TChunkIHDR* header = image.HeaderChunk();
        const BITMAPINFOHEADER& dib = header->DibInfo.bmiHeader;
        EXPECT_EQ(dib.biSize, 40u);
        EXPECT_EQ(dib.biWidth, 33);
        EXPECT_EQ(dib.biHeight, 2);  // positive: bottom-up
        EXPECT_EQ(dib.biPlanes, 1);
        EXPECT_EQ(dib.biBitCount, c.bufferBits);
        EXPECT_EQ(dib.biCompression, BI_RGB);
        EXPECT_EQ(header->RowStride, c.rowStride);
        EXPECT_EQ(header->UsesColorTable != 0, c.colorTable);
        // Row 0 is the last row in memory; alpha rows run top-down without gaps.
        EXPECT_EQ(image.PixelRow(0), header->PixelBits + c.rowStride);
        EXPECT_EQ(image.PixelRow(1), header->PixelBits);
        if (c.alpha) {
            ASSERT_NE(header->AlphaPlane, nullptr);
            EXPECT_EQ(image.AlphaRow(0), header->AlphaPlane.get());
            // Alpha takes one byte per pixel, also for 16-bit files, and row 1 starts 33 bytes in,
            // without the padding the colour rows have.
            EXPECT_EQ(image.AlphaRow(1), header->AlphaPlane.get() + width);
        } else {
            EXPECT_EQ(image.AlphaRow(0), nullptr);
        }
        const RGBQUAD* table = header->DibInfo.bmiColors;
        if (c.rampEntries > 0) {
            int last = c.rampEntries - 1;
            EXPECT_EQ(table[last].rgbRed, 255);
            EXPECT_EQ(table[last].rgbGreen, 255);
            EXPECT_EQ(table[last].rgbBlue, 255);
            // The ramp spreads 0 to 255 evenly over its entries, so entry 1 is the step: 255 for 2
            // entries, 17 for 16 and 1 for 256.
            EXPECT_EQ(table[1].rgbRed, 255 / last);
        }
        // A ramp of 256 has no entry after it. With 0 ramp entries the check falls on entry 0,
        // which must then be zero itself.
        if (c.rampEntries < 256) {
            EXPECT_EQ(table[c.rampEntries].rgbRed, 0) << "entries past the ramp stay zero";
        }
    }
}

// The 13 data bytes of the header in a saved stream (right after the signature and the
// chunk's length and type).
Bytes SavedHeader(TPNGObject& image) {
    Bytes saved = pngtest::SaveToBytes(image);
    // 8 signature bytes, 4 of length and 4 of type come first, so the payload covers offsets 16 to
    // 28 and the CRC follows.
    return Bytes(saved.begin() + 16, saved.begin() + 29);
}

TEST(Header, WritesBackWhatTheBufferHolds) {
    // A 2-bit grey image is held at 4 bits and saved so; a filter method byte is kept.
    TPNGObject image;
    // The last three arguments are interlace, compression and filter method, so only the filter
    // method is unusual here.
    ASSERT_EQ(pngtest::LoadInto(image, pngtest::MakePng(pngtest::HeaderData(3, 1, 2, 0, 0, 0, 1),
                                                        ZeroRows(3, 1, 2))),
              "");
    EXPECT_EQ(SavedHeader(image), pngtest::HeaderData(3, 1, 4, 0, 0, 0, 1));
    EXPECT_EQ(image.HeaderChunk()->HeaderFields.BitDepth, 4);
    // The interlace byte comes from the image's mode, not from the header's own field.
    image.InterlaceMode = 1;
    EXPECT_EQ(SavedHeader(image), pngtest::HeaderData(3, 1, 4, 0, 1, 0, 1));
    // Saving does not store the mode in the header object, so the two may differ afterwards.
    EXPECT_EQ(image.HeaderChunk()->HeaderFields.InterlaceMethod, 0);
}

TEST(Header, CopyCarriesPixelsAlphaAndColourTable) {
    Bytes raw;
    for (int y = 0; y < 2; ++y) {
        raw.push_back(0);
        for (int x = 0; x < 3; ++x) {
            // The values vary with column and row, so swapped pixels or rows would show: the last
            // pixel is 20, 21, 30 with alpha 43.
            raw.insert(raw.end(), {uint8_t(10 * x), uint8_t(20 + y), 30, uint8_t(40 + x + y)});
        }
    }
    TPNGObject source;
    ASSERT_EQ(pngtest::LoadInto(source, pngtest::MakePng(pngtest::HeaderData(3, 2, 8, 6), raw)),
              "");
    TChunkIHDR* from = source.HeaderChunk();
    // An RGBA image makes no use of its colour table; one marked entry shows that it travels.
    from->DibInfo.bmiColors[9].rgbGreen = 99;

    TPNGObject target;
    TChunkIHDR copy(&target);
    copy.CopyFrom(*from);
    // Whole strides are compared, padding included: three 24-bit pixels take 9 bytes, padded to
    // 12, for two rows.
    EXPECT_EQ(std::memcmp(copy.PixelBits, from->PixelBits, from->RowStride * 2), 0);
    ASSERT_NE(copy.AlphaPlane, nullptr);
    EXPECT_EQ(std::memcmp(copy.AlphaPlane.get(), from->AlphaPlane.get(), 6), 0);
    EXPECT_EQ(copy.DibInfo.bmiColors[9].rgbGreen, 99);
    // Equal bytes at different addresses: the copy has a buffer of its own. A shared pointer would
    // have passed the comparisons above.
    EXPECT_NE(copy.PixelBits, from->PixelBits);

    TPNGObject grey;
    ASSERT_EQ(pngtest::LoadInto(
                  grey, pngtest::MakePng(pngtest::HeaderData(2, 2, 8, 0), ZeroRows(2, 2, 8))),
              "");
    // The same object is copied into again, now from an image without alpha. The plane left by the
    // RGBA copy must go, or the header would describe grey pixels and still carry alpha.
    copy.CopyFrom(*grey.HeaderChunk());
    EXPECT_EQ(copy.AlphaPlane, nullptr);
    EXPECT_EQ(copy.HeaderFields.ColorType, 0);

    TChunkPLTE palette(&target);
    try {
        copy.CopyFrom(palette);
        ADD_FAILURE() << "a palette was copied into a header";
    } catch (const EPngError& e) {
        // The message is compared because the base class alone would let any other codec error
        // pass as the refusal of a wrong chunk type.
        EXPECT_EQ(e.Message(), kPngErrorIncompatibleChunks);
    }
}

}  // namespace
