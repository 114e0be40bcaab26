// The time chunk: its seven bytes, what any other length does, and copies.
#include <gtest/gtest.h>

#include <string>

#include "platform/TMemoryStream.h"
#include "png/PngTestSupport.h"
#include "png/TChunktIME.h"
#include "png/TPNGObject.h"

namespace {

using pngtest::Bytes;

// Takes chunks that are already framed, so the tests can pass both made-up chunks and the output
// of WriteChunk.
std::string LoadWith(TPNGObject& image, const Bytes& chunks) {
    return pngtest::LoadInto(
        image, pngtest::MakePngWith(pngtest::HeaderData(1, 1, 8, 0), chunks, Bytes{0, 0}));
}

// The data the chunk writes, read from its frame; the frame's CRC is checked on the way by
// loading it again.
Bytes WrittenData(TChunk& chunk) {
    TMemoryStream stream;
    chunk.WriteChunk(stream);
    Bytes frame(stream.Memory(), stream.Memory() + stream.Size());
    TPNGObject check;
    EXPECT_EQ(LoadWith(check, frame), "");
    // Skips length and type in front and the CRC behind, 8 and 4 bytes.
    return Bytes(frame.begin() + 8, frame.end() - 4);
}

// Holds plain numbers, so one comparison covers all six fields and a mismatch in any of them
// fails.
struct Stamp {
    int year, month, day, hour, minute, second;
    bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const TChunktIME& time) {
    return {time.StampYear, time.StampMonth,  time.StampDay,
            time.StampHour, time.StampMinute, time.StampSecond};
}

TEST(TimeChunk, ReadsAndWritesSevenBytes) {
    struct Case {
        const char* name;
        Bytes data;
        Stamp stamp;
        Bytes written;
    };
    // What a chunk writes when its fields were never set: a chunk of the wrong length is not an
    // error, but none of its bytes are taken.
    const Bytes zeros(7, 0);
    // The year is two bytes, high byte first: 0x07 and 0xDB give 7 * 256 + 219 = 2011. The other
    // fields take one byte each and are not checked against a calendar.
    const Case cases[] = {
        {"last second of 2011",
         {0x07, 0xDB, 0x0C, 0x1F, 0x17, 0x3B, 0x3B},
         {2011, 12, 31, 23, 59, 59},
         {0x07, 0xDB, 0x0C, 0x1F, 0x17, 0x3B, 0x3B}},
        {"no date rules",
         {0xFF, 0xFF, 13, 0, 24, 60, 61},
         {65535, 13, 0, 24, 60, 61},
         {0xFF, 0xFF, 13, 0, 24, 60, 61}},
        {"six bytes keep the fields", Bytes(6, 9), {0, 0, 0, 0, 0, 0}, zeros},
        {"eight bytes keep the fields", Bytes(8, 9), {0, 0, 0, 0, 0, 0}, zeros},
        {"empty", {}, {0, 0, 0, 0, 0, 0}, zeros},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image;
        ASSERT_EQ(LoadWith(image, pngtest::Chunk("tIME", c.data)), "");
        auto* time = image.ChunkSequence.FirstOfClass<TChunktIME>();
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(StampOf(*time), c.stamp);
        EXPECT_EQ(WrittenData(*time), c.written);
    }
}

TEST(TimeChunk, CopyCarriesTheTime) {
    TPNGObject image;
    ASSERT_EQ(LoadWith(image, pngtest::Chunk("tIME", {0x07, 0xE8, 2, 29, 12, 0, 1})), "");
    auto* source = image.ChunkSequence.FirstOfClass<TChunktIME>();
    TChunktIME copy(&image);
    copy.CopyFrom(*source);
    // 0x07 and 0xE8 give 7 * 256 + 232 = 2024.
    EXPECT_EQ(StampOf(copy), (Stamp{2024, 2, 29, 12, 0, 1}));
    // Comparing the written bytes as well shows that the copy can be saved like its source.
    EXPECT_EQ(WrittenData(copy), WrittenData(*source));
}

}  // namespace
