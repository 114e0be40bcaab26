// The whole-stream load and save of the image object: signature, chunk splitting, the rules
// for unknown, skipped and broken chunks, and what the list holds after a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/GdiObjects.h"
#include "platform/TPicture.h"
#include "png/AllocationProbe.h"
#include "png/PngCodecRegistration.h"
#include "png/PngExceptions.h"
#include "png/PngTestSupport.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"

namespace {

using pngtest::Bytes;
using pngtest::Chunk;
using pngtest::ChunkWithBadCrc;
using pngtest::Concat;
using pngtest::Text;
using Types = std::vector<std::string>;

// A 1 x 1 8-bit grey image: header and image data chunk.
Bytes HeaderChunk() {
    return Chunk("IHDR", pngtest::HeaderData(1, 1, 8, 0));
}
Bytes DataChunk() {
    // The two raw bytes are filter type 0 and a single grey sample of 0x80. The pixel check in
    // SkipsColourChunksAndLaterImageData relies on that sample value.
    return Chunk("IDAT", pngtest::Compress({0, 0x80}));
}
Bytes EndChunk() {
    return Chunk("IEND", {});
}

// Gives just the four-byte big-endian length field, so a test can announce a length that disagrees
// with the data it appends: Length(20) yields 00 00 00 14. The caller adds the type and whatever
// data should follow.
Bytes Length(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// One stream that must fail. The text in error is compared with the result of LoadInto, where an
// empty string stands for a successful load.
struct RefusedCase {
    const char* name;
    Bytes stream;
    const char* error;
    Types remaining;  // the chunks the image keeps
};

// The remaining lists also show when a chunk joins the image. An unknown critical chunk or one
// with a bad CRC is already in the list when its error is raised, while a chunk with a length of
// 2^31 fails before it is added.
TEST(LoadDriver, RefusedStreamsKeepTheChunksReadSoFar) {
    const Bytes sig = pngtest::Signature();
    // The place where the data stops decides the error. Running out between chunks or inside a
    // length field gives EPngUnexpectedEnd, but a chunk that announces 20 bytes and delivers only
    // "ab" gives EPngInvalidCRC.
    const RefusedCase cases[] = {
        {"shorter than a signature", {0x89, 'P', 'N', 'G'}, "EPNGInvalidFileHeader", {}},
        {"eight bytes that are not the signature",
         Text("\x89PNG\r\n\x1a\r"),
         "EPNGInvalidFileHeader",
         {}},
        {"signature only", sig, "EPngUnexpectedEnd", {}},
        {"length field cut short", Concat({sig, {0, 0}}), "EPngUnexpectedEnd", {}},
        {"first chunk is not the header",
         Concat({sig, EndChunk(), HeaderChunk()}),
         "EPNGIHDRNotFirst",
         {}},
        {"header and end without image data",
         Concat({sig, HeaderChunk(), EndChunk()}),
         "EPNGNoImageData",
         {"IHDR", "IEND"}},
        {"stream ends after the image data",
         Concat({sig, HeaderChunk(), DataChunk()}),
         "EPngUnexpectedEnd",
         {"IHDR", "IDAT"}},
        {"unknown critical chunk",
         Concat({sig, HeaderChunk(), Chunk("ABCD", {1}), DataChunk()}),
         "EPNGUnknownCriticalChunk",
         {"IHDR", "ABCD"}},
        // Types are case-sensitive: "iend" is an unknown ancillary chunk, not the end.
        {"lower-case end chunk",
         Concat({sig, HeaderChunk(), DataChunk(), Chunk("iend", {})}),
         "EPngUnexpectedEnd",
         {"IHDR", "IDAT", "iend"}},
        {"damaged ancillary chunk",
         Concat(
             {sig, HeaderChunk(), DataChunk(), ChunkWithBadCrc("tEXt", Text("a\0b")), EndChunk()}),
         "EPngInvalidCRC",
         {"IHDR", "IDAT", "tEXt"}},
        {"chunk cut short",
         Concat({sig, HeaderChunk(), DataChunk(), Length(20), Text("tEXtab")}),
         "EPngInvalidCRC",
         {"IHDR", "IDAT", "tEXt"}},
        {"length of 2^31",
         Concat({sig, HeaderChunk(), DataChunk(), Length(0x80000000u), Text("tEXt"), EndChunk()}),
         "EPngInvalidCRC",
         {"IHDR", "IDAT"}},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh image for each case, so chunks listed after the failure can only come from this
        // stream.
        TPNGObject image;
        EXPECT_EQ(pngtest::LoadInto(image, c.stream), c.error);
        EXPECT_EQ(pngtest::ChunkTypes(image), c.remaining);
        // The image counts as empty exactly when no chunk was kept. A failed load that got as far
        // as the header therefore leaves an image that is not empty.
        EXPECT_EQ(image.IsEmpty(), c.remaining.empty());
    }
}

TEST(LoadDriver, HugeChunkLengthCostsOnlyTheBytesThatArrive) {
    // 0x7FFFFFF0 is 15 below the largest signed 32-bit value, so it stays positive as a signed
    // length, unlike the 2^31 case above. The announced size is almost 2 GiB, yet fewer than
    // thirty bytes follow the type.
    Bytes stream = Concat({pngtest::Signature(), HeaderChunk(), DataChunk(), Length(0x7FFFFFF0u),
                           Text("tEXtonly a few bytes follow")});
    // Created before the image, so that the allocations of its constructor are measured as well as
    // those of the load.
    pngtest::LargestAllocationProbe probe;
    TPNGObject image;
    EXPECT_EQ(pngtest::LoadInto(image, stream), "EPngInvalidCRC");
    // The limit is 1 MiB. It leaves room for ordinary working buffers but fails if the announced
    // length is ever used as an allocation size.
    EXPECT_LT(probe.Largest(), size_t{1} << 20);
}

TEST(LoadDriver, SkipsColourChunksAndLaterImageData) {
    // The first IDAT holds all the image data, so the second one is passed over unread; the
    // cHRM chunk is dropped unchecked.
    Bytes stream = Concat(
        {pngtest::Signature(), HeaderChunk(), ChunkWithBadCrc("cHRM", Bytes(32, 1)), DataChunk(),
         Chunk("tEXt", Text("k\0v")), ChunkWithBadCrc("IDAT", Bytes(9, 0xEE)), EndChunk()});
    TPNGObject image;
    ASSERT_EQ(pngtest::LoadInto(image, stream), "");
    // Both passed-over chunks carry a bad CRC, so a load that checked either would have failed.
    // Neither gets a place in the list: there is one IDAT and no cHRM.
    EXPECT_EQ(pngtest::ChunkTypes(image), (Types{"IHDR", "IDAT", "tEXt", "IEND"}));
    EXPECT_EQ(image.PixelRow(0)[0], 0x80);
}

TEST(LoadDriver, UnknownAncillaryChunkIsKeptAndWrittenBackUnchanged) {
    // The lower-case first letter marks the type as ancillary, which is why an unknown type is
    // accepted here while "ABCD" is refused. The data holds a zero byte and 0xFF, so handling it
    // as a C string would lose part of it.
    const Bytes privateChunk = Chunk("prVt", Text("any\0bytes\xff"));
    TPNGObject image;
    ASSERT_EQ(pngtest::LoadInto(image, Concat({pngtest::Signature(), HeaderChunk(), DataChunk(),
                                               privateChunk, EndChunk()})),
              "");
    // Index 2 follows IHDR at 0 and IDAT at 1.
    const TChunk* kept = image.ChunkSequence.ItemAt(2);
    ASSERT_NE(kept, nullptr);
    // An unregistered type is held by the base class itself. IsExactly would not accept a derived
    // chunk class here.
    EXPECT_TRUE(kept->IsExactly(ChunkClassOf<TChunk>()));
    Bytes saved = pngtest::SaveToBytes(image);
    EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 8, pngtest::Signature().begin()));
    // The search uses the complete encoded chunk, so length, type, data and CRC must all come back
    // byte for byte, wherever the chunk lands in the saved stream.
    EXPECT_NE(std::search(saved.begin(), saved.end(), privateChunk.begin(), privateChunk.end()),
              saved.end());
    // Its CRC is still checked on the way in.
    Bytes damaged = Concat({pngtest::Signature(), HeaderChunk(), DataChunk(),
                            ChunkWithBadCrc("prVt", Text("any")), EndChunk()});
    EXPECT_EQ(pngtest::LoadInto(image, damaged), "EPngInvalidCRC");
}

TEST(LoadDriver, ManyChunksLoadIntoAnExactList) {
    Bytes stream = Concat({pngtest::Signature(), HeaderChunk(), DataChunk()});
    // 23 text chunks, plus the header, the image data and the end chunk, make the 26 items
    // expected below.
    for (int i = 0; i < 23; ++i) {
        Bytes chunk = Chunk("tEXt", Concat({Text("n\0"), Text(std::to_string(i))}));
        stream.insert(stream.end(), chunk.begin(), chunk.end());
    }
    Bytes end = EndChunk();
    stream.insert(stream.end(), end.begin(), end.end());
    TPNGObject image;
    ASSERT_EQ(pngtest::LoadInto(image, stream), "");
    EXPECT_EQ(image.ChunkSequence.ItemCount(), 26u);
    EXPECT_EQ(pngtest::ChunkTypes(image).back(), "IEND");
}

TEST(LoadDriver, ReloadingReplacesEverything) {
    TPNGObject image;
    Bytes stream = Concat({pngtest::Signature(), HeaderChunk(), DataChunk(), EndChunk()});
    ASSERT_EQ(pngtest::LoadInto(image, stream), "");
    // Spoils one entry of the level map. For 8-bit grey the map is the identity, so finding 7 at
    // index 7 again proves that the second load rebuilt it.
    image.DecodeLevelMap[7] = 0;
    ASSERT_EQ(pngtest::LoadInto(image, stream), "");
    EXPECT_EQ(image.ChunkSequence.ItemCount(), 3u);
    EXPECT_EQ(image.DecodeLevelMap[7], 7);
    // The text is nine bytes long, enough to fill a signature, so it is refused for its content.
    // Even this early failure must drop the chunks of the previous load.
    EXPECT_EQ(pngtest::LoadInto(image, Text("not a png")), "EPNGInvalidFileHeader");
    EXPECT_TRUE(image.IsEmpty());
}

TEST(ImageObject, ReleasesItsDrawingHandles) {
    // The inner block ends the life of every image before the final count, so that count has to
    // return to this value.
    const size_t before = LiveGdiObjectCount();
    {
        TPNGObject image;
        Bytes good = Concat({pngtest::Signature(), HeaderChunk(), DataChunk(), EndChunk()});
        ASSERT_EQ(pngtest::LoadInto(image, good), "");
        // Shows that a load really creates handles; without it the final comparison could pass
        // with nothing to release.
        EXPECT_GT(LiveGdiObjectCount(), before);
        // Buffers are rebuilt, not added, by a second load and by a failed one.
        ASSERT_EQ(pngtest::LoadInto(image, good), "");
        // The end chunk takes 12 bytes, so cutting 20 also removes the CRC and the last four data
        // bytes of the IDAT chunk. The load fails after the header has been read.
        Bytes cut(good.begin(), good.end() - 20);
        EXPECT_NE(pngtest::LoadInto(image, cut), "");
        TPNGObject other;
        // A header copied into another image must release its handles too. The copy is declared
        // after its owner and is therefore destroyed before it.
        TChunkIHDR copy(&other);
        copy.CopyFrom(*image.HeaderChunk());
    }
    EXPECT_EQ(LiveGdiObjectCount(), before);
}

TEST(ImageObject, DefaultsAndSettings) {
    TPNGObject image;
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_FALSE(image.HasHeaderChunk());
    EXPECT_THROW(image.HeaderChunk(), EPNGHeaderNotPresent);
    // Asking for the width of an empty image gives 0, whereas HeaderChunk() throws.
    EXPECT_EQ(image.WidthInPixels(), 0);
    EXPECT_EQ(image.DeflateLevel, 7);
    EXPECT_EQ(image.EncoderFilterSet, 0x02);
    EXPECT_EQ(image.IdatChunkLimit(), 65535);
    // The limit has a floor of 65535: 1000 and -1 are both raised to it, and 65536 is the first
    // larger value stored as given.
    const std::pair<int32_t, int32_t> limits[] = {
        {1000, 65535}, {-1, 65535}, {65535, 65535}, {65536, 65536}, {100000, 100000}};
    for (const auto& [given, stored] : limits) {
        image.SetIdatChunkLimit(given);
        EXPECT_EQ(image.IdatChunkLimit(), stored) << given;
    }
}

TEST(ImageObject, RegisteredForPngFilesBetweenStartAndStop) {
    const TPicture::FileFormat* format = TPicture::FindFormat("png");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->Description, "Portable Network Graphics");
    EXPECT_EQ(format->Create()->ClassName(), "TPNGObject");
    // The registration is shared by the whole process. The checks up to StartPngCodec use EXPECT,
    // because a failing ASSERT would leave the test early and the codec stopped for the tests that
    // follow.
    StopPngCodec();
    EXPECT_EQ(TPicture::FindFormat("png"), nullptr);
    // Without the registry even the header is an unknown critical chunk.
    TPNGObject image;
    EXPECT_EQ(pngtest::LoadInto(
                  image, Concat({pngtest::Signature(), HeaderChunk(), DataChunk(), EndChunk()})),
              "EPNGUnknownCriticalChunk");
    StartPngCodec();
    EXPECT_NE(TPicture::FindFormat("png"), nullptr);
}

}  // namespace
