// Damaged image files on disk, handed to the pipeline as a batch hands them: byte patches on a
// good BMP and a good PNG, each with what must become of the file, and every good fixture cut
// at every length. A damaged file is either refused and stays byte for byte, or (for the BMP
// rules that accept it) comes out as a complete file; nothing is ever left beside it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "PipelineFixtures.h"
#include "app/PipelineControls.h"
#include "core/Exception.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "png/PngCodecRegistration.h"
#include "png/TPNGObject.h"
#include "support/TestSupport.h"

using testsupport::Bytes;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::TestDataDir;
using testsupport::WriteFileBytes;

using pipelinefixtures::EdgeBmp;
using pipelinefixtures::EnsurePngCodec;
using pipelinefixtures::FillingControls;

namespace {

Bytes PngSuiteFile(const char* name) {
    return ReadFileBytes(TestDataDir() + "/pngsuite/" + name);
}

// Writes the bytes as a file of the name, runs the pipeline on it and gives the file's bytes
// afterwards; fails the test when anything else appears in the folder.
Bytes ThroughPipeline(const std::string& name, const Bytes& bytes) {
    EnsurePngCodec();
    TempDir dir;
    WriteFileBytes(dir / name, bytes);
    DispatchFile(dir / name, FillingControls());
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{name});
    return ReadFileBytes(dir / name);
}

template <typename Image>
bool LoadsCompletely(const Bytes& bytes, int32_t width, int32_t height) {
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    Image image;
    try {
        image.ReadFromStream(stream);
    } catch (const Exception&) {
        return false;
    }
    return image.Width() == width && image.Height() == height;
}

enum class Outcome { Unchanged, Rewritten };

struct BmpPatch {
    const char* name;
    size_t offset;
    Bytes bytes;
    Outcome outcome;
};

TEST(CorruptFile, BmpPatchesEndAsExpected) {
    const BmpPatch patches[] = {
        {"signature", 0, {'B', 'N'}, Outcome::Unchanged},
        {"data offset into the header", 10, {40, 0, 0, 0}, Outcome::Unchanged},
        {"data offset past the end", 10, {0xFF, 0xFF, 0, 0}, Outcome::Unchanged},
        {"data offset 4e9", 10, {0xFF, 0xFF, 0xFF, 0xFF}, Outcome::Unchanged},
        {"header size 0", 14, {0, 0, 0, 0}, Outcome::Unchanged},
        {"header size 39", 14, {39, 0, 0, 0}, Outcome::Unchanged},
        {"header size 64, pixels inside it", 14, {64, 0, 0, 0}, Outcome::Unchanged},
        {"header size 4e9", 14, {0xFF, 0xFF, 0xFF, 0xFF}, Outcome::Unchanged},
        {"width 0", 18, {0, 0, 0, 0}, Outcome::Unchanged},
        {"width negative", 18, {0xFC, 0xFF, 0xFF, 0xFF}, Outcome::Unchanged},
        {"height 0", 22, {0, 0, 0, 0}, Outcome::Unchanged},
        {"height -2^31", 22, {0, 0, 0, 0x80}, Outcome::Unchanged},
        {"width 65535", 18, {0xFF, 0xFF, 0, 0}, Outcome::Unchanged},
        {"planes 2", 26, {2, 0}, Outcome::Unchanged},
        {"bit count 33", 28, {33, 0}, Outcome::Unchanged},
        {"bit count 24: no alpha to work on", 28, {24, 0}, Outcome::Unchanged},
        {"run-length compression", 30, {1, 0, 0, 0}, Outcome::Unchanged},
        {"bit fields: not the plain 32-bit layout", 30, {3, 0, 0, 0}, Outcome::Unchanged},
        {"compression 4e9", 30, {0xFF, 0xFF, 0xFF, 0xFF}, Outcome::Unchanged},
        {"colours used 257", 46, {1, 1, 0, 0}, Outcome::Unchanged},
        {"colours used 4e9", 46, {0xFF, 0xFF, 0xFF, 0xFF}, Outcome::Unchanged},
        {"colour table over the pixels", 46, {2, 0, 0, 0}, Outcome::Unchanged},
        // Fields the reader does not rely on: the file is still processed.
        {"file size field wrong", 2, {0xFF, 0xFF, 0xFF, 0xFF}, Outcome::Rewritten},
        {"image size field wrong", 34, {0xFF, 0xFF, 0xFF, 0xFF}, Outcome::Rewritten},
    };
    const Bytes good = EdgeBmp();
    const Bytes processed = ThroughPipeline("x.bmp", good);
    ASSERT_NE(processed, good);
    for (const BmpPatch& p : patches) {
        SCOPED_TRACE(p.name);
        Bytes damaged = good;
        std::copy(p.bytes.begin(), p.bytes.end(), damaged.begin() + p.offset);
        ASSERT_NE(damaged, good);
        const Bytes after = ThroughPipeline("x.bmp", damaged);
        if (p.outcome == Outcome::Unchanged) {
            EXPECT_EQ(after, damaged);
        } else {
            EXPECT_NE(after, damaged);
            EXPECT_TRUE(LoadsCompletely<TBitmap>(after, 4, 3));
        }
    }
}

uint32_t Big32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

size_t ChunkAt(const Bytes& png, const char* type) {
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + Big32(png, at)) {
        if (std::equal(type, type + 4, png.begin() + at + 4)) {
            return at;
        }
    }
    ADD_FAILURE() << "no " << type << " chunk";
    return 0;
}

// Patches the chunk's data at the offset and gives it a matching CRC (computed with zlib).
void PatchChunkData(Bytes& png, const char* type, size_t offset, const Bytes& bytes) {
    const size_t chunk = ChunkAt(png, type);
    std::copy(bytes.begin(), bytes.end(), png.begin() + chunk + 8 + offset);
    const uint32_t length = Big32(png, chunk);
    const uLong crc = crc32(0, png.data() + chunk + 4, 4 + length);
    for (int i = 0; i < 4; ++i) {
        png[chunk + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
}

struct PngPatch {
    const char* name;
    void (*apply)(Bytes&);
};

// Every damaged PNG is refused as a whole: nothing in it is rewritten.
TEST(CorruptFile, DamagedPngFilesStayByteForByte) {
    const PngPatch patches[] = {
        {"signature", [](Bytes& png) { png[1] = 'Q'; }},
        {"header length", [](Bytes& png) { png[11] = 14; }},
        {"header CRC", [](Bytes& png) { png[ChunkAt(png, "IHDR") + 21] ^= 1; }},
        {"image data CRC",
         [](Bytes& png) {
             const size_t chunk = ChunkAt(png, "IDAT");
             png[chunk + 11 + Big32(png, chunk)] ^= 1;
         }},
        {"image data length", [](Bytes& png) { png[ChunkAt(png, "IDAT") + 3] += 1; }},
        {"image data type", [](Bytes& png) { png[ChunkAt(png, "IDAT") + 7] = 'X'; }},
        {"width 0",
         [](Bytes& png) {
             PatchChunkData(png, "IHDR", 0, {0, 0, 0, 0});
         }},
        {"height 65536",
         [](Bytes& png) {
             PatchChunkData(png, "IHDR", 4, {0, 1, 0, 0});
         }},
        {"width doubled", [](Bytes& png) { PatchChunkData(png, "IHDR", 3, {64}); }},
        {"bit depth 16", [](Bytes& png) { PatchChunkData(png, "IHDR", 8, {16}); }},
        {"bit depth 7", [](Bytes& png) { PatchChunkData(png, "IHDR", 8, {7}); }},
        {"colour type 7", [](Bytes& png) { PatchChunkData(png, "IHDR", 9, {7}); }},
        {"compression method 1", [](Bytes& png) { PatchChunkData(png, "IHDR", 10, {1}); }},
        {"interlace method 1", [](Bytes& png) { PatchChunkData(png, "IHDR", 12, {1}); }},
        {"interlace method 2", [](Bytes& png) { PatchChunkData(png, "IHDR", 12, {2}); }},
        {"zlib header", [](Bytes& png) { PatchChunkData(png, "IDAT", 0, {0x79}); }},
        {"deflate block type 3", [](Bytes& png) { PatchChunkData(png, "IDAT", 2, {0xFF}); }},
        {"end chunk missing", [](Bytes& png) { png.resize(png.size() - 12); }},
    };
    const Bytes good = PngSuiteFile("basn6a08.png");
    ASSERT_NE(ThroughPipeline("x.png", good), good);
    for (const PngPatch& p : patches) {
        SCOPED_TRACE(p.name);
        Bytes damaged = good;
        p.apply(damaged);
        ASSERT_NE(damaged, good);
        EXPECT_EQ(ThroughPipeline("x.png", damaged), damaged);
    }
}

// Cut short anywhere, a PNG is refused: the end arrives inside a chunk or before its image
// data is complete, and a file missing its end is not rewritten into one that has it.
TEST(CorruptFile, EveryCutOfAPngStaysByteForByte) {
    for (const char* name : {"basn6a08.png", "basn4a08.png", "basi6a08.png", "basn3p02.png"}) {
        const Bytes good = PngSuiteFile(name);
        for (size_t length = 0; length < good.size(); ++length) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(length));
            const Bytes cut(good.begin(), good.begin() + length);
            EXPECT_EQ(ThroughPipeline("x.png", cut), cut);
        }
    }
}

// A BMP cut inside its headers, its table or the first half of its pixels is refused and stays
// as it was. One that still holds at least half of its pixels is read with the rest taken as
// zero (clear black), and comes out as a complete file of the full size.
TEST(CorruptFile, EveryCutOfABmpIsLeftOrCompleted) {
    const Bytes good = EdgeBmp();
    const size_t pixelsStart = 54;
    const size_t pixelBytes = good.size() - pixelsStart;
    for (size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(good.begin(), good.begin() + length);
        const Bytes after = ThroughPipeline("x.bmp", cut);
        if (length < pixelsStart + (pixelBytes - pixelBytes / 2)) {
            EXPECT_EQ(after, cut);
        } else {
            EXPECT_EQ(after.size(), good.size());
            EXPECT_TRUE(LoadsCompletely<TBitmap>(after, 4, 3));
        }
    }
}

}  // namespace
