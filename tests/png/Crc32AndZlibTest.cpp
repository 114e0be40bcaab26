// CRC-32, byte order and the whole-buffer zlib routines, checked against zlib itself and
// against values fixed by the PNG standard.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "png/PngTestSupport.h"
#include "png/format/ByteOrder.h"
#include "png/format/Crc32.h"
#include "png/format/ZlibSession.h"

namespace {

using pngtest::Bytes;

// Reseeds the generator with 7 on each call, so equal sizes give equal bytes. The index 0 to 8
// picks a letter or the space, never the literal's closing zero, and so small an alphabet
// compresses well.
Bytes SampleText(size_t size) {
    std::mt19937 random(7);
    Bytes out(size);
    for (auto& b : out) {
        b = static_cast<uint8_t>("abcdefgh "[random() % 9]);
    }
    return out;
}

TEST(Crc32, EmptyEndChunkCarriesTheStandardValue) {
    const uint8_t type[4] = {'I', 'E', 'N', 'D'};
    // UpdateCrc works on the raw running value, so the caller supplies the all-ones start and the
    // final inversion; ChunkCrc does both itself.
    EXPECT_EQ(~UpdateCrc(0xFFFFFFFFu, type, 4), 0xAE426082u);
    EXPECT_EQ(ChunkCrc(type, nullptr, 0), 0xAE426082u);
}

TEST(Crc32, TableMatchesThePolynomialAndUpdateMatchesTheTable) {
    // Another test in the same process may have built the table already; clearing the mark makes
    // the one-byte update below build it before the entries are read.
    MarkCrcTableNotBuilt();
    const uint8_t byte = 0;
    UpdateCrc(0xFFFFFFFFu, &byte, 1);
    ASSERT_TRUE(CrcTableBuilt);
    EXPECT_EQ(CrcTable[1], 0x77073096u);
    // Entry 128 is the reflected polynomial itself: seven shifts bring 0x80 down to 1, and the
    // eighth shifts that bit out and XORs the polynomial in.
    EXPECT_EQ(CrcTable[128], 0xEDB88320u);
    EXPECT_EQ(CrcTable[255], 0x2D02EF8Du);

    // The per-byte table rule, continued over pieces, gives what UpdateCrc gives in one call.
    Bytes data = SampleText(1000);
    uint32_t byTable = 0xFFFFFFFFu;
    for (uint8_t b : data) {
        byTable = CrcTable[(byTable ^ b) & 0xFF] ^ (byTable >> 8);
    }
    // The running value goes from the first 333 bytes to the other 667 without an inversion
    // between them; inverting there would break the match.
    uint32_t split = UpdateCrc(0xFFFFFFFFu, data.data(), 333);
    split = UpdateCrc(split, data.data() + 333, 667);
    EXPECT_EQ(split, byTable);
    // A length of zero or below must hand the running value back unchanged.
    EXPECT_EQ(UpdateCrc(0x12345678u, data.data(), 0), 0x12345678u);
    EXPECT_EQ(UpdateCrc(0x12345678u, data.data(), -5), 0x12345678u);
}

TEST(ByteOrder, SwapsReverseBytes) {
    const uint8_t field[4] = {0x00, 0x00, 0x00, 0x0D};
    uint32_t loaded;
    std::memcpy(&loaded, field, 4);
    if (loaded != 13) {  // a little-endian host
        // Here the four bytes load as 0x0D000000; a big-endian host loads 13 directly and has
        // nothing to swap.
        EXPECT_EQ(SwapEndian32(loaded), 13u);
    }
    EXPECT_EQ(SwapEndian32(0x11223344u), 0x44332211u);
    // Only the low half, 0x1234, is swapped; the upper 0xAABB must not leak into the result.
    EXPECT_EQ(SwapEndian16(0xAABB1234u), 0x3412u);
    EXPECT_EQ(ReadBigEndian32(field), 13u);
}

TEST(WholeBufferZlib, InflatesZlibOutputLongerThanItsSteps) {
    Bytes text = SampleText(100000);
    Bytes compressed = pngtest::Compress(text);
    std::vector<uint8_t> output;
    std::string error;
    ASSERT_TRUE(InflateWholeBuffer(compressed.data(), compressed.size(), output, error));
    EXPECT_EQ(output, text);
}

TEST(WholeBufferZlib, DeflatedContentIsAStreamZlibReadsBack) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{300}, size_t{70000}}) {
        SCOPED_TRACE(size);
        Bytes text = SampleText(size);
        std::vector<uint8_t> compressed;
        std::string error;
        ASSERT_TRUE(DeflateWholeBuffer(text.data(), text.size(), 6, error, compressed));
        // zlib's own reader is the reference.
        Bytes expanded(size + 1);
        // Capacity going in, bytes written coming out. The spare byte lets output that is one too
        // long show up in the comparison.
        uLongf expandedSize = static_cast<uLongf>(expanded.size());
        ASSERT_EQ(uncompress(expanded.data(), &expandedSize, compressed.data(),
                             static_cast<uLong>(compressed.size())),
                  Z_OK);
        expanded.resize(expandedSize);
        EXPECT_EQ(expanded, text);
        std::vector<uint8_t> back;
        ASSERT_TRUE(InflateWholeBuffer(compressed.data(), compressed.size(), back, error));
        EXPECT_EQ(back, text);
    }
}

TEST(WholeBufferZlib, LevelZeroStoresAndABadLevelFails) {
    Bytes text = SampleText(500);
    std::vector<uint8_t> stored;
    std::string error;
    ASSERT_TRUE(DeflateWholeBuffer(text.data(), text.size(), 0, error, stored));
    // A stored block holds the bytes as they are.
    EXPECT_NE(std::search(stored.begin(), stored.end(), text.begin(), text.end()), stored.end());
    // zlib's levels end at 9, so 12 is refused when the stream is set up.
    EXPECT_FALSE(DeflateWholeBuffer(text.data(), text.size(), 12, error, stored));
    EXPECT_FALSE(error.empty());
}

TEST(WholeBufferZlib, RefusesStreamsThatCannotBeFinished) {
    Bytes text = SampleText(5000);
    Bytes good = pngtest::Compress(text);
    // Six bytes take away the four-byte Adler-32 and the last two bytes of deflate data.
    Bytes cut(good.begin(), good.end() - 6);
    Bytes damaged = good;
    // Turns the method in the low four bits from 8 (deflate) into 7.
    damaged[0] ^= 0x0F;
    struct Case {
        const char* name;
        Bytes stream;
        size_t limit;
    };
    const Case cases[] = {
        {"cut short", cut, SIZE_MAX},
        {"damaged header", damaged, SIZE_MAX},
        {"needs a dictionary", pngtest::CompressWithDictionary(text), SIZE_MAX},
        {"empty input", {}, SIZE_MAX},
        {"output above the limit", good, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> output;
        std::string error;
        EXPECT_FALSE(InflateWholeBuffer(c.stream.data(), c.stream.size(), output, error, c.limit));
        EXPECT_FALSE(error.empty());
        // A failed call may leave partial output, bounded here by the text's 5000 bytes.
        EXPECT_LE(output.size(), text.size());
    }
}

}  // namespace
