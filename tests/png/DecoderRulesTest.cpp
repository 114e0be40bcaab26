// The image data decoder's own rules: filters, Adam7 passes, sample scaling, data spread over
// chunks, and the ways image data can be broken.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "png/PngTestSupport.h"
#include "png/SyntheticPicture.h"
#include "png/TChunkIDAT.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"

namespace {

using pngtest::Bytes;
using pngtest::Chunk;
using pngtest::Concat;
using pngtest::Picture;

void ExpectPicture(const TPNGObject& image, const Picture& picture) {
    int mismatches = 0;
    for (uint32_t y = 0; y < picture.height && mismatches < 3; ++y) {
        for (uint32_t x = 0; x < picture.width && mismatches < 3; ++x) {
            pngtest::Rgba expected = pngtest::ExpectedColour(picture, x, y);
            pngtest::Rgba decoded = pngtest::DecodedColour(image, x, y);
            if (!(expected == decoded)) {
                ++mismatches;
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): expected " << expected
                              << ", decoded " << decoded;
            }
        }
    }
}

struct Format {
    uint8_t colorType;
    uint8_t bitDepth;
};

// Every format, sizes that leave Adam7 passes empty or partial, and every filter type: the
// decoded picture is the one written, interlaced or not.
TEST(Decoder, EveryFormatSizeAndFilterDecodesThePictureWritten) {
    const Format formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                              {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {3, 3}, {5, 2}, {9, 7}, {33, 4}};
    for (const Format& f : formats) {
        for (const auto& [width, height] : sizes) {
            for (uint8_t filter = 0; filter <= 4; ++filter) {
                for (bool interlaced : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << "colour type " << int(f.colorType) << ", depth "
                                 << int(f.bitDepth) << ", " << width << " x " << height
                                 << ", filter " << int(filter) << (interlaced ? ", Adam7" : ""));
                    Picture picture = pngtest::MakePicture(width, height, f.colorType, f.bitDepth);
                    TPNGObject image;
                    ASSERT_EQ(pngtest::LoadInto(
                                  image, pngtest::EncodePicture(picture, interlaced, filter)),
                              "");
                    EXPECT_EQ(image.InterlaceMode, interlaced ? 1 : 0);
                    ExpectPicture(image, picture);
                }
            }
        }
    }
}

TEST(Decoder, DataSplitOverManyChunksDecodesTheSame) {
    Picture picture = pngtest::MakePicture(17, 11, 6, 8);
    Bytes whole = pngtest::EncodePicture(picture, true, 4);
    Bytes tiny = pngtest::EncodePicture(picture, true, 4, 1);
    // An empty IDAT chunk inside the data, and one before it, are passed over.
    Bytes withEmpty = tiny;
    const Bytes empty = Chunk("IDAT", {});
    size_t secondIdat = 33 + 13;  // signature, IHDR, then the first 1-byte IDAT
    withEmpty.insert(withEmpty.begin() + static_cast<std::ptrdiff_t>(secondIdat), empty.begin(),
                     empty.end());
    withEmpty.insert(withEmpty.begin() + 33, empty.begin(), empty.end());
    for (const Bytes* stream : {&whole, &tiny, &withEmpty}) {
        TPNGObject image;
        ASSERT_EQ(pngtest::LoadInto(image, *stream), "");
        EXPECT_EQ(pngtest::ChunkTypes(image), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        ExpectPicture(image, picture);
    }
}

// Image data whose compressed stream is cut into two IDAT chunks with something between.
Bytes SplitData(const Bytes& header, const Bytes& raw, const Bytes& first, const Bytes& between) {
    Bytes compressed = pngtest::Compress(raw);
    size_t half = compressed.size() / 2;
    Bytes a(compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t>(half));
    Bytes b(compressed.begin() + static_cast<std::ptrdiff_t>(half), compressed.end());
    return Concat({pngtest::Signature(), Chunk("IHDR", header),
                   first.empty() ? Chunk("IDAT", a) : first, between, Chunk("IDAT", b),
                   Chunk("IEND", {})});
}

TEST(Decoder, BrokenImageDataIsRefused) {
    const Bytes header = pngtest::HeaderData(16, 16, 8, 0);
    const Bytes raw = pngtest::RawImageData(pngtest::MakePicture(16, 16, 0, 8), false, 1);
    const Bytes compressed = pngtest::Compress(raw);
    const Bytes firstPart(compressed.begin(), compressed.begin() + 40);
    Bytes damaged = compressed;
    damaged[2] |= 0x06;  // block type 3, which deflate does not define
    auto withData = [&](const Bytes& data) {
        return Concat({pngtest::Signature(), Chunk("IHDR", header), data, Chunk("IEND", {})});
    };

    struct Case {
        const char* name;
        Bytes stream;
        const char* error;
        const char* messageEnd;
    };
    const Case cases[] = {
        {"data continues into a text chunk",
         SplitData(header, raw, {}, Chunk("tEXt", pngtest::Text("k\0v"))),
         "EPNGMissingMultipleIDAT", ""},
        {"first of two IDAT chunks with a bad CRC",
         SplitData(header, raw, pngtest::ChunkWithBadCrc("IDAT", firstPart), {}), "EPngInvalidCRC",
         ""},
        {"damaged deflate data", withData(Chunk("IDAT", damaged)), "EPNGZLIBError",
         "\r\n Description: data error (-3)"},
        {"preset dictionary", withData(Chunk("IDAT", pngtest::CompressWithDictionary(raw))),
         "EPNGZLIBError", " Description: need dictionary (2)"},
        // Every CRC is right, but the rows after the 100th byte never arrive.
        {"zlib stream ends before the last row",
         withData(Chunk("IDAT", pngtest::Compress(Bytes(raw.begin(), raw.begin() + 100)))),
         "EPNGZLIBError", " Description: stream end (1)"},
        // A next chunk claiming 0xFFFFFFF0 bytes is refused, not read.
        {"next chunk length out of range",
         Concat({pngtest::Signature(),
                 Chunk("IHDR", header),
                 Chunk("IDAT", firstPart),
                 {0xFF, 0xFF, 0xFF, 0xF0},
                 pngtest::Text("IDAT"),
                 Bytes(40, 0)}),
         "EPngInvalidCRC", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        std::string message;
        EXPECT_EQ(pngtest::LoadInto(image, c.stream, &message), c.error);
        std::string end = c.messageEnd;
        EXPECT_EQ(message.substr(message.size() - std::min(message.size(), end.size())), end);
        // The image data chunk stays in the list after a failure.
        EXPECT_EQ(pngtest::ChunkTypes(image), (std::vector<std::string>{"IHDR", "IDAT"}));
    }
}

TEST(Decoder, TruncatedFileKeepsTheRowsThatArrived) {
    // Stored deflate blocks put the rows at known offsets. The file is small enough that the
    // header's check (could the rest of the stream hold the image data?) lets it through.
    Picture picture = pngtest::MakePicture(16, 16, 0, 8);
    Bytes raw = pngtest::RawImageData(picture, false, 0);
    Bytes stream = Concat({pngtest::Signature(), Chunk("IHDR", pngtest::HeaderData(16, 16, 8, 0)),
                           Chunk("IDAT", pngtest::Compress(raw, 0)), Chunk("IEND", {})});
    const size_t firstRow = 33 + 8 + 2 + 5;  // chunks before, IDAT framing, zlib and block headers
    stream.resize(firstRow + 17 * 5 + 8);    // five whole rows, then a filter byte and 7 pixels
    TPNGObject image;
    EXPECT_EQ(pngtest::LoadInto(image, stream), "EPngInvalidCRC");
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            uint32_t expected = (y < 5 || (y == 5 && x < 7)) ? picture.Sample(x, y, 0) : 0;
            ASSERT_EQ(pngtest::BufferPixel(image, x, y), expected) << x << ", " << y;
        }
    }
}

TEST(Decoder, EveryCutOfAGoodFileEndsInACodecError) {
    Picture picture = pngtest::MakePicture(13, 9, 3, 4);
    Bytes stream = pngtest::EncodePicture(picture, true, 4, 20);
    const std::vector<std::string> codecErrors = {"EPngUnexpectedEnd",       "EPngInvalidCRC",
                                                  "EPNGMissingMultipleIDAT", "EPNGZLIBError",
                                                  "EPNGInvalidFileHeader",   "EPngInvalidIHDR"};
    for (size_t length = 0; length < stream.size(); ++length) {
        SCOPED_TRACE(length);
        TPNGObject image;
        std::string error = pngtest::LoadInto(
            image, Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length)));
        EXPECT_NE(std::find(codecErrors.begin(), codecErrors.end(), error), codecErrors.end())
            << error;
    }
}

TEST(Decoder, UnknownFilterTypeLeavesTheRowAsItCame) {
    TPNGObject image;
    ASSERT_EQ(pngtest::LoadInto(
                  image, pngtest::MakePng(pngtest::HeaderData(2, 2, 8, 0), {5, 7, 9, 2, 1, 1})),
              "");
    EXPECT_EQ(pngtest::BufferPixel(image, 0, 0), 7u);
    EXPECT_EQ(pngtest::BufferPixel(image, 1, 0), 9u);
    // The next row's Up filter works on the row as stored.
    EXPECT_EQ(pngtest::BufferPixel(image, 0, 1), 8u);
    EXPECT_EQ(pngtest::BufferPixel(image, 1, 1), 10u);
}

TEST(Decoder, PaethTiesFavourLeftThenUp) {
    struct Case {
        uint8_t left, up, upLeft, predicted;
    };
    const Case cases[] = {
        {10, 10, 10, 10},     // all distances 0: left
        {0, 30, 10, 30},      // pa 20, pb = pc = 10: up
        {0, 20, 10, 10},      // pa = pb = 10, pc 0: upper-left
        {200, 50, 100, 200},  // p 150: pa = pc = 50, pb 100: left
        {255, 255, 0, 255},   // p 510 without wrapping: pa = pb = 255, pc 510: left
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TChunkIDAT::PaethPredict(c.left, c.up, c.upLeft), c.predicted)
            << int(c.left) << " " << int(c.up) << " " << int(c.upLeft);
    }
}

TEST(Decoder, TwoBitGreyIsHeldAsFourBitRampValues) {
    // The samples 3, 2, 1, 0 become 15, 10, 5, 0, which the ramp shows as 255, 170, 85, 0;
    // the same in every Adam7 pass.
    Picture picture{8, 8, 0, 2, {}};
    for (int i = 0; i < 64; ++i) {
        picture.samples.push_back(static_cast<uint16_t>(3 - i % 4));
    }
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        TPNGObject image;
        ASSERT_EQ(pngtest::LoadInto(image, pngtest::EncodePicture(picture, interlaced, 0)), "");
        for (int32_t y = 0; y < 8; ++y) {
            const uint8_t* row = image.PixelRow(y);
            EXPECT_EQ(row[0], 0xFA);
            EXPECT_EQ(row[1], 0x50);
            EXPECT_EQ(row[2], 0xFA);
            EXPECT_EQ(row[3], 0x50);
        }
        const RGBQUAD* ramp = image.HeaderChunk()->DibInfo.bmiColors;
        EXPECT_EQ(ramp[15].rgbRed, 255);
        EXPECT_EQ(ramp[10].rgbGreen, 170);
        EXPECT_EQ(ramp[5].rgbBlue, 85);
    }
}

TEST(Decoder, NarrowOneBitAdam7RowWritesOnlyItsPixels) {
    // 3 x 1: passes 1, 4 and 6 carry columns 0, 2 and 1, each in a byte whose other seven
    // bits are set too; they must not reach the padding of the buffer row.
    Bytes raw = {0, 0xFF, 0, 0xFF, 0, 0xFF};
    TPNGObject image;
    ASSERT_EQ(pngtest::LoadInto(image, pngtest::MakePng(pngtest::HeaderData(3, 1, 1, 0, 1), raw)),
              "");
    const uint8_t* row = image.PixelRow(0);
    EXPECT_EQ(row[0], 0xE0);
    EXPECT_EQ(row[1] | row[2] | row[3], 0);
}

TEST(Decoder, SixteenBitSamplesKeepTheirHighBytes) {
    Bytes raw = {0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    TPNGObject image;
    ASSERT_EQ(pngtest::LoadInto(image, pngtest::MakePng(pngtest::HeaderData(1, 1, 16, 6), raw)),
              "");
    const uint8_t* pixel = image.PixelRow(0);
    EXPECT_EQ(pixel[0], 0x9A);
    EXPECT_EQ(pixel[1], 0x56);
    EXPECT_EQ(pixel[2], 0x12);
    EXPECT_EQ(image.AlphaRow(0)[0], 0xDE);
}

}  // namespace
