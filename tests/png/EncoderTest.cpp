// The image data writer: scanline layout, filter choice, cutting of the compressed stream into
// IDAT chunks, and the images it refuses. Saved streams are taken apart with zlib and decoded
// with libpng, never with the codec's own reader.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Exception.h"
#include "platform/TMemoryStream.h"
#include "png/EncoderTestSupport.h"
#include "png/PngExceptions.h"
#include "png/PngTestSupport.h"
#include "png/TChunkIDAT.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"

using encodertest::DecodeWithLibpng;
using encodertest::IdatPieces;
using encodertest::LibpngPicture;
using encodertest::RawImageData;
using pngtest::Bytes;
using pngtest::HeaderData;

namespace {

constexpr uint8_t kNone = 1u << 0;
constexpr uint8_t kSub = 1u << 1;
constexpr uint8_t kUp = 1u << 2;
constexpr uint8_t kAverage = 1u << 3;
constexpr uint8_t kPaeth = 1u << 4;

// An image decoded from a hand-made stream (non-interlaced unless the header says otherwise).
std::unique_ptr<TPNGObject> Decoded(const Bytes& header, const Bytes& raw,
                                    const Bytes& beforeData = {}) {
    auto image = std::make_unique<TPNGObject>();
    std::string error = pngtest::LoadInto(*image, pngtest::MakePngWith(header, beforeData, raw));
    EXPECT_EQ(error, "") << "the test image did not load";
    return image;
}

Bytes Repeat(const Bytes& part, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// --- Scanline layout of tiny images ------------------------------------------------------

struct TinyCase {
    const char* name;
    uint32_t width;
    Bytes pixels;  // RGBA bytes of the one row, left to right
    uint8_t interlaceMode;
    Bytes expected;  // the decompressed image data
};

TEST(EncoderLayout, TinyImagesCarryExactlyTheirScanlines) {
    const Bytes p0 = {1, 2, 3, 4}, p1 = {50, 60, 70, 80}, p2 = {200, 201, 202, 203};
    auto with = [](uint8_t filter, const Bytes& pixel) {
        Bytes out = {filter};
        out.insert(out.end(), pixel.begin(), pixel.end());
        return out;
    };
    const TinyCase cases[] = {
        // One pixel, default filter set (Sub): the pixel has no left neighbour.
        {"1x1 sequential", 1, p0, 0, with(1, p0)},
        // Only the first pass has a column and a row; the others give no byte at all.
        {"1x1 Adam7", 1, p0, 1, with(1, p0)},
        // Pass 1 holds column 0, pass 4 column 2, pass 6 column 1.
        {"3x1 Adam7", 3, pngtest::Concat({p0, p1, p2}), 1,
         pngtest::Concat({with(1, p0), with(1, p2), with(1, p1)})},
    };
    for (const TinyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes raw = {0};
        raw.insert(raw.end(), c.pixels.begin(), c.pixels.end());
        auto image = Decoded(HeaderData(c.width, 1, 8, 6), raw);
        image->InterlaceMode = c.interlaceMode;
        Bytes saved = pngtest::SaveToBytes(*image);
        EXPECT_EQ(RawImageData(saved), c.expected);
        LibpngPicture picture;
        ASSERT_TRUE(DecodeWithLibpng(saved, picture));
        EXPECT_EQ(picture.interlace, c.interlaceMode);
        EXPECT_EQ(picture.rows[0], c.pixels);
    }
}

// --- Filter choice -----------------------------------------------------------------------

struct ChoiceCase {
    const char* name;
    uint8_t set;
    int32_t stride;
    Bytes prev;
    Bytes raw;
    uint8_t expectedType;
    Bytes expectedRow;  // the bytes written for the row
};

class ChooseFilterTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseFilterTest, PicksTheTypeAndFiltersAgainstTheUnfilteredRowAbove) {
    const ChoiceCase& c = GetParam();
    TPNGObject image;
    image.EncoderFilterSet = c.set;
    TChunkIDAT chunk(&image);
    chunk.ScanlineBytes = static_cast<int32_t>(c.raw.size());
    chunk.PixelStride = c.stride;
    chunk.PackedRow = c.raw;
    chunk.FilterRows[0] = c.prev;
    for (int t = 1; t <= 4; ++t) {
        chunk.FilterRows[t].assign(c.raw.size(), 0xEE);
    }
    const uint8_t chosen = chunk.ChooseFilter();
    EXPECT_EQ(chosen, c.expectedType);
    EXPECT_EQ(chunk.FilterRows[chosen], c.expectedRow);
    // The next row is predicted from this one as it was before filtering.
    EXPECT_EQ(chunk.FilterRows[0], c.raw);
}

const Bytes kFourPixels = Repeat({10, 20, 30, 40}, 4);

INSTANTIATE_TEST_SUITE_P(
    Encoder, ChooseFilterTest,
    ::testing::Values(
        ChoiceCase{"NoneOnly", kNone, 1, {9, 9, 9, 9}, {1, 3, 7, 15}, 0, {1, 3, 7, 15}},
        ChoiceCase{"EmptySet", 0, 1, {9, 9, 9, 9}, {1, 3, 7, 15}, 0, {1, 3, 7, 15}},
        // A single type is used without scoring, also where it scores nothing.
        ChoiceCase{"SubOnly", kSub, 1, {0, 0, 0, 0}, {1, 3, 7, 15}, 1, {1, 2, 4, 8}},
        ChoiceCase{"UpOnly", kUp, 1, {1, 1, 5, 5}, {1, 3, 7, 15}, 2, {0, 2, 2, 10}},
        // Average halves the sum of left and up without losing its ninth bit: (200 + 250) / 2.
        ChoiceCase{"AverageOnly", kAverage, 1, {0, 250}, {200, 10}, 3, {200, 41}},
        // Paeth: the byte above where there is no left byte, then the nearest of left, above
        // and upper left to left + above - upper left: (5, 30, 10) gives 30, (0, 30, 30) 0.
        ChoiceCase{"PaethOnly", kPaeth, 1, {10, 30, 30}, {5, 0, 20}, 4, {251, 226, 20}},
        // First row of four equal RGBA pixels: Sub scores 11, Up (the row itself) 0.
        ChoiceCase{"SubBeatsUp", kSub | kUp, 4, Bytes(16, 0), kFourPixels, 1,
                   pngtest::Concat({{10, 20, 30, 40}, Bytes(12, 0)})},
        // Against an equal row above, Up gives zeros and wins.
        ChoiceCase{"UpBeatsSub", kSub | kUp, 4, kFourPixels, kFourPixels, 2, Bytes(16, 0)},
        // Sub (7 0 0 0) and Up (7 7 7 7) both score 2: the lower type stays.
        ChoiceCase{"TieKeepsLowerType", kSub | kUp, 1, {0, 0, 0, 0}, {7, 7, 7, 7}, 1, {7, 0, 0, 0}},
        // Nothing scores: the row goes unfiltered although None is not enabled.
        ChoiceCase{
            "NoScoreMeansNone", kSub | kUp, 1, {0, 0, 0, 0}, {1, 3, 7, 15}, 0, {1, 3, 7, 15}},
        // Rows shorter than three bytes never score.
        ChoiceCase{"ShortRowMeansNone", kSub | kUp | kPaeth, 2, {0, 0}, {5, 5}, 0, {5, 5}},
        // None takes part in the scoring when it is enabled.
        ChoiceCase{"NoneCanWin", kNone | kUp, 1, {1, 2, 3, 4}, {5, 5, 5, 5}, 0, {5, 5, 5, 5}}),
    [](const auto& param) { return std::string(param.param.name); });

struct WholeImageCase {
    const char* name;
    uint8_t set;
    Bytes expected;
};

TEST(EncoderFilters, EveryRowIsFilteredWithTheChosenType) {
    // Two equal rows of four RGBA pixels 10 20 30 40.
    const Bytes row = kFourPixels;
    const Bytes raw = pngtest::Concat({{0}, row, {0}, row});
    const WholeImageCase cases[] = {
        {"None", kNone, raw},
        // The first row is predicted from zeros, so Up leaves it as it is.
        {"Up", kUp, pngtest::Concat({{2}, row, {2}, Bytes(16, 0)})},
        // Sub wins the first row, Up the second: from the unfiltered first row, not from the
        // Sub output that was written for it.
        {"SubUp", kSub | kUp,
         pngtest::Concat({{1, 10, 20, 30, 40}, Bytes(12, 0), {2}, Bytes(16, 0)})},
    };
    for (const WholeImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Decoded(HeaderData(4, 2, 8, 6), raw);
        image->EncoderFilterSet = c.set;
        Bytes saved = pngtest::SaveToBytes(*image);
        EXPECT_EQ(RawImageData(saved), c.expected);
        LibpngPicture picture;
        ASSERT_TRUE(DecodeWithLibpng(saved, picture));
        EXPECT_EQ(picture.rows[1], row);
    }
}

TEST(EncoderFilters, RowsTooShortToScoreAreWrittenUnfiltered) {
    // Grey with alpha, one pixel wide: two bytes per row.
    const Bytes raw = {0, 10, 200, 0, 30, 100, 0, 30, 100};
    auto image = Decoded(HeaderData(1, 3, 8, 4), raw);
    image->EncoderFilterSet = kSub | kUp;
    EXPECT_EQ(RawImageData(pngtest::SaveToBytes(*image)), raw);
}

// --- IDAT chunks ---------------------------------------------------------------------------

// A grey row of the width saved at level 0, whose compressed size follows the width closely.
Bytes SavedGreyRow(uint32_t width) {
    Bytes raw = {0};
    for (uint32_t x = 0; x < width; ++x) {
        raw.push_back(static_cast<uint8_t>(x * 7));
    }
    auto image = Decoded(HeaderData(width, 1, 8, 0), raw);
    image->DeflateLevel = 0;
    return pngtest::SaveToBytes(*image);
}

size_t TotalSize(const std::vector<Bytes>& pieces) {
    size_t total = 0;
    for (const Bytes& piece : pieces) {
        total += piece.size();
    }
    return total;
}

// True when the zlib stream consists of stored (uncompressed) deflate blocks only.
bool HoldsStoredBlocksOnly(const Bytes& stream) {
    size_t at = 2;  // the zlib header
    for (;;) {
        if (at + 5 > stream.size()) {
            return false;
        }
        const uint8_t head = stream[at];
        // Stored blocks start on a byte: three header bits, padding, LEN and its complement.
        if (((head >> 1) & 3) != 0) {
            return false;
        }
        const size_t length = stream[at + 1] | (stream[at + 2] << 8);
        const size_t check = stream[at + 3] | (stream[at + 4] << 8);
        if ((length ^ 0xFFFF) != check) {
            return false;
        }
        at += 5 + length;
        if (head & 1) {
            return at + 4 == stream.size();  // the Adler-32 ends the stream
        }
    }
}

TEST(EncoderChunks, TheStreamIsCutAtTheLimitWithoutAnEmptyChunk) {
    // Find the widths whose compressed stream is exactly the limit and one byte more.
    const size_t limit = 65535;
    uint32_t exactWidth = 0;
    uint32_t overWidth = 0;
    for (uint32_t width = 65400; width <= 65535 && !(exactWidth && overWidth); ++width) {
        const size_t total = TotalSize(IdatPieces(SavedGreyRow(width)));
        if (total == limit) {
            exactWidth = width;
        } else if (total == limit + 1) {
            overWidth = width;
        }
    }
    ASSERT_NE(exactWidth, 0u) << "no width gives a stream of exactly the limit";
    ASSERT_NE(overWidth, 0u) << "no width gives a stream of one byte more";

    const struct {
        uint32_t width;
        std::vector<size_t> sizes;
    } cases[] = {{exactWidth, {limit}}, {overWidth, {limit, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Bytes saved = SavedGreyRow(c.width);
        std::vector<size_t> sizes;
        for (const Bytes& piece : IdatPieces(saved)) {
            sizes.push_back(piece.size());
        }
        EXPECT_EQ(sizes, c.sizes);
        LibpngPicture picture;
        ASSERT_TRUE(DecodeWithLibpng(saved, picture));
        EXPECT_EQ(picture.rows[0][3 * (c.width - 1)], static_cast<uint8_t>((c.width - 1) * 7));
    }
}

TEST(EncoderChunks, LevelZeroWritesStoredBlocksInFullChunks) {
    // 300 x 300 RGBA: about 360 kB of image data, several chunks.
    Bytes raw;
    for (uint32_t y = 0; y < 300; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < 300; ++x) {
            raw.insert(raw.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                   static_cast<uint8_t>(x ^ y), static_cast<uint8_t>(x + y)});
        }
    }
    auto image = Decoded(HeaderData(300, 300, 8, 6), raw);
    image->DeflateLevel = 0;
    image->SetIdatChunkLimit(100000);
    Bytes saved = pngtest::SaveToBytes(*image);
    std::vector<Bytes> pieces = IdatPieces(saved);
    ASSERT_GE(pieces.size(), 4u);
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].size(), 100000u) << "chunk " << i;
    }
    EXPECT_GT(pieces.back().size(), 0u);
    EXPECT_LE(pieces.back().size(), 100000u);
    EXPECT_TRUE(HoldsStoredBlocksOnly(encodertest::IdatStream(saved)));
    LibpngPicture picture;
    ASSERT_TRUE(DecodeWithLibpng(saved, picture));
    EXPECT_EQ(picture.At(299, 7), (pngtest::Rgba{43, 7, (299 ^ 7) & 0xFF, (299 + 7) & 0xFF}));
}

// --- Sample packing ------------------------------------------------------------------------

TEST(EncoderPacking, TwoBitImagesAreWrittenAtFourBits) {
    // Pixels 3, 2, 1, 0 in one byte.
    const Bytes raw = {0, 0b11100100};
    const Bytes palette = pngtest::Chunk("PLTE", {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42});
    const struct {
        const char* name;
        uint8_t colorType;
        Bytes beforeData;
        Bytes expectedRow;  // the scanline after the filter byte
        std::vector<pngtest::Rgba> colours;
    } cases[] = {
        // Grey levels are held as sample x 5, which at 4 bits is the same level.
        {"grey",
         0,
         {},
         {0xFA, 0x50},
         {{255, 255, 255, -1}, {170, 170, 170, -1}, {85, 85, 85, -1}, {0, 0, 0, -1}}},
        {"palette",
         3,
         palette,
         {0x32, 0x10},
         {{40, 41, 42, -1}, {30, 31, 32, -1}, {20, 21, 22, -1}, {10, 11, 12, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Decoded(HeaderData(4, 1, 2, c.colorType), raw, c.beforeData);
        image->EncoderFilterSet = kNone;
        Bytes saved = pngtest::SaveToBytes(*image);
        EXPECT_EQ(RawImageData(saved), pngtest::Concat({{0}, c.expectedRow}));
        LibpngPicture picture;
        ASSERT_TRUE(DecodeWithLibpng(saved, picture));
        EXPECT_EQ(picture.bitDepth, 4);
        for (uint32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(picture.At(x, 0), c.colours[x]) << "x = " << x;
        }
    }
}

// The scanlines of an image, split with the Adam7 geometry of the PNG standard (section 8.2).
std::vector<Bytes> SplitScanlines(const Bytes& data, uint32_t width, uint32_t height,
                                  uint32_t bitsPerPixel, bool interlaced) {
    struct Pass {
        uint32_t row, col, rowStep, colStep;
    };
    const std::vector<Pass> passes =
        interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                       {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}}
                   : std::vector<Pass>{{0, 0, 1, 1}};
    std::vector<Bytes> lines;
    size_t at = 0;
    for (const Pass& pass : passes) {
        if (pass.col >= width) {
            continue;
        }
        const uint32_t columns = (width - pass.col + pass.colStep - 1) / pass.colStep;
        const size_t bytes = (columns * bitsPerPixel + 7) / 8;
        for (uint32_t y = pass.row; y < height; y += pass.rowStep) {
            lines.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at + 1),
                               data.begin() + static_cast<std::ptrdiff_t>(at + 1 + bytes));
            lines.back().push_back(static_cast<uint8_t>(columns * bitsPerPixel % 8));
            at += 1 + bytes;
        }
    }
    EXPECT_EQ(at, data.size());
    return lines;
}

TEST(EncoderPacking, UnusedBitsAtTheEndOfEveryRowAreZero) {
    // Grey rows alternately white and black, 5 pixels wide: no row fills its last byte, and a
    // packer that kept bits of an earlier row would show them after a black row.
    for (uint8_t depth : {1, 4}) {
        for (uint8_t interlace : {0, 1}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", interlace " +
                         std::to_string(interlace));
            const uint32_t width = 5, height = 8;
            const size_t rowBytes = (width * depth + 7) / 8;
            Bytes raw;
            for (uint32_t y = 0; y < height; ++y) {
                raw.push_back(0);
                for (size_t i = 0; i < rowBytes; ++i) {
                    const uint8_t white = y % 2 == 0 ? 0xFF : 0x00;
                    // The padding bits of the source rows are set on purpose.
                    raw.push_back(i + 1 == rowBytes ? static_cast<uint8_t>(white | 0x07) : white);
                }
            }
            auto image = Decoded(HeaderData(width, height, depth, 0), raw);
            image->InterlaceMode = interlace;
            image->EncoderFilterSet = kNone;
            Bytes saved = pngtest::SaveToBytes(*image);
            for (const Bytes& line :
                 SplitScanlines(RawImageData(saved), width, height, depth, interlace == 1)) {
                const uint8_t usedBits = line.back();
                const uint8_t last = line[line.size() - 2];
                if (usedBits != 0) {
                    EXPECT_EQ(last & (0xFF >> usedBits), 0) << "last byte " << int{last};
                }
            }
            LibpngPicture picture;
            ASSERT_TRUE(DecodeWithLibpng(saved, picture));
            for (uint32_t y = 0; y < height; ++y) {
                const int level = y % 2 == 0 ? 255 : 0;
                for (uint32_t x = 0; x < width; ++x) {
                    EXPECT_EQ(picture.At(x, y), (pngtest::Rgba{level, level, level, -1}))
                        << x << ", " << y;
                }
            }
        }
    }
}

// --- Refusals ------------------------------------------------------------------------------

template <class E>
bool IsA(const std::exception& e) {
    return dynamic_cast<const E*>(&e) != nullptr;
}

TEST(EncoderRefusals, ImagesWithoutAWayToWriteThemEndTheSaveWithACodecError) {
    const struct {
        const char* name;
        std::function<void(TPNGObject&)> spoil;
        bool (*expected)(const std::exception&);
    } cases[] = {
        {"colour type 1", [](TPNGObject& i) { i.HeaderChunk()->HeaderFields.ColorType = 1; },
         &IsA<EPngInvalidIHDR>},
        {"RGB at 4 bits", [](TPNGObject& i) { i.HeaderChunk()->HeaderFields.BitDepth = 4; },
         &IsA<EPngInvalidIHDR>},
        {"zero width", [](TPNGObject& i) { i.HeaderChunk()->HeaderFields.Width = 0; },
         &IsA<EPngInvalidIHDR>},
        {"zero height", [](TPNGObject& i) { i.HeaderChunk()->HeaderFields.Height = 0; },
         &IsA<EPngInvalidIHDR>},
        // An alpha colour type without an alpha buffer would be read past its end.
        {"RGBA without alpha buffer",
         [](TPNGObject& i) { i.HeaderChunk()->HeaderFields.ColorType = 6; }, &IsA<EPngInvalidIHDR>},
        {"level outside zlib's range", [](TPNGObject& i) { i.DeflateLevel = 10; },
         &IsA<EPNGZLIBError>},
        {"interlace mode 2", [](TPNGObject& i) { i.InterlaceMode = 2; },
         &IsA<EPNGUnknownInterlace>},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Decoded(HeaderData(2, 2, 8, 2), Repeat({0, 1, 2, 3, 4, 5, 6}, 2));
        c.spoil(*image);
        try {
            pngtest::SaveToBytes(*image);
            ADD_FAILURE() << "the save went through";
        } catch (const std::exception& e) {
            EXPECT_TRUE(c.expected(e)) << e.what();
        }
    }
}

// Accepts a number of bytes, then takes no more.
class FullStream : public TMemoryStream {
public:
    explicit FullStream(int64_t room) : room_(room) {}
    int64_t Write(const void* buffer, int64_t count) override {
        const int64_t taken = std::min(count, room_ - Size());
        return taken > 0 ? TMemoryStream::Write(buffer, taken) : 0;
    }

private:
    int64_t room_;
};

TEST(EncoderRefusals, AShortWriteEndsTheSave) {
    auto image =
        Decoded(HeaderData(64, 64, 8, 2), Repeat(pngtest::Concat({{0}, Bytes(192, 9)}), 64));
    const size_t whole = pngtest::SaveToBytes(*image).size();
    // Inside the signature, the header, the image data and the end chunk.
    for (size_t room : {size_t{4}, size_t{30}, size_t{45}, whole - 20, whole - 1}) {
        SCOPED_TRACE(room);
        FullStream stream(static_cast<int64_t>(room));
        EXPECT_THROW(image->WriteToStream(stream), EStreamError);
    }
}

}  // namespace
