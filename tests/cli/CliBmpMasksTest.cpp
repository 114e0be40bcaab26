// 32-bit BMP files as ImageMagick writes a picture with alpha (BMP: a V5 header with
// BI_BITFIELDS and the masks in the plain byte order; BMP3: with bmp3:alpha, uncompressed):
// both are fixed, keep their header and masks byte for byte, and hold, as ImageMagick reads
// them, exactly the pixels of the same picture fixed as a PNG, as libpng reads that. Masks in
// any other order, or without alpha, stay as they were.
//
// The fixtures were made by ImageMagick 6.9.11 from tests/data/bmp/im-source.png (itself made
// by ImageMagick): convert im-source.png BMP:im-v5-bitfields.bmp, and convert im-source.png
// -define bmp3:alpha=true BMP3:im-bmp3-alpha.bmp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"
#include "support/LibpngReader.h"

namespace clitest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::string Fixture(const std::string& name) {
    return testsupport::TestDataDir() + "/bmp/" + name;
}

// The picture as ImageMagick reads it: 8-bit RGBA, rows from the top, the colour under alpha 0
// included.
Bytes ReadWithImageMagick(const std::string& path, const std::string& scratch) {
    const std::string command = "convert '" + path + "' -depth 8 'RGBA:" + scratch + "'";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "ImageMagick could not read " << path;
        return {};
    }
    return ReadFileBytes(scratch);
}

Bytes RgbaOf(const testsupport::LibpngPicture& picture) {
    Bytes rgba;
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const testsupport::Rgba p = picture.At(x, y);
            rgba.insert(rgba.end(), {static_cast<uint8_t>(p.r), static_cast<uint8_t>(p.g),
                                     static_cast<uint8_t>(p.b), static_cast<uint8_t>(p.a)});
        }
    }
    return rgba;
}

Bytes RowsReversed(const Bytes& rgba, size_t rowBytes) {
    Bytes reversed;
    for (size_t end = rgba.size(); end >= rowBytes; end -= rowBytes) {
        reversed.insert(reversed.end(), rgba.begin() + static_cast<long>(end - rowBytes),
                        rgba.begin() + static_cast<long>(end));
    }
    return reversed;
}

void Patch32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

constexpr size_t kV5DataOffset = 138;  // 14 + the 124-byte header
constexpr size_t kV5RedMaskAt = 54;
constexpr size_t kV5AlphaMaskAt = 66;
constexpr size_t kV5HeightAt = 22;

TEST(CliBmpMasks, ImageMagicksBmpsWithAlphaAreFixedAsThePngIsAndKeepTheirHeaders) {
    ASSERT_EQ(std::system("command -v convert > /dev/null"), 0)
        << "ImageMagick's convert is needed (scripts/setup-deps test installs it)";
    TempDir dir;
    // The reference: the same picture as a PNG, fixed, read by libpng.
    WriteFileBytes(dir / "source.png", ReadFileBytes(Fixture("im-source.png")));
    ASSERT_EQ(RunCli({dir / "source.png"}).status, 0);
    testsupport::LibpngPicture picture;
    ASSERT_TRUE(testsupport::DecodeWithLibpng(ReadFileBytes(dir / "source.png"), picture));
    const Bytes reference = RgbaOf(picture);
    const Bytes v5 = ReadFileBytes(Fixture("im-v5-bitfields.bmp"));
    Bytes topDown = v5;
    Patch32(topDown, kV5HeightAt, static_cast<uint32_t>(-static_cast<int32_t>(picture.height)));
    Bytes rgbaOrder = v5;  // red and blue masks swapped
    Patch32(rgbaOrder, kV5RedMaskAt, 0x000000FF);
    Patch32(rgbaOrder, kV5RedMaskAt + 8, 0x00FF0000);
    Bytes noAlphaMask = v5;
    Patch32(noAlphaMask, kV5AlphaMaskAt, 0);
    Bytes tenBits = v5;  // 10-10-10-2
    Patch32(tenBits, kV5RedMaskAt, 0x3FF00000);
    Patch32(tenBits, kV5RedMaskAt + 4, 0x000FFC00);
    Patch32(tenBits, kV5RedMaskAt + 8, 0x000003FF);
    Patch32(tenBits, kV5AlphaMaskAt, 0xC0000000);

    const struct {
        const char* what;
        Bytes source;
        size_t headerBytes;  // kept byte for byte; 0 when the whole file stays as it was
        bool flipped;        // rows stored from the top: the reference read upside down
    } cases[] = {
        {"BMP: V5, BI_BITFIELDS", v5, kV5DataOffset, false},
        {"BMP3 with alpha, uncompressed", ReadFileBytes(Fixture("im-bmp3-alpha.bmp")), 54, false},
        {"V5 stored top-down", topDown, kV5DataOffset, true},
        {"masks in RGBA order", rgbaOrder, 0, false},
        {"no alpha mask", noAlphaMask, 0, false},
        {"10-10-10-2 masks", tenBits, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir / "a.bmp", c.source);
        const CliRun run = RunCli({"--json", dir / "a.bmp"});
        EXPECT_EQ(run.status, 0) << run.err;
        const Bytes after = ReadFileBytes(dir / "a.bmp");
        if (c.headerBytes == 0) {
            EXPECT_NE(run.out.find("\"outcome\":\"left\""), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("32-bit BMP with colour masks"), std::string::npos);
            EXPECT_EQ(after, c.source);
            continue;
        }
        EXPECT_NE(run.out.find("\"outcome\":\"fixed\""), std::string::npos) << run.out;
        ASSERT_EQ(after.size(), c.source.size());
        EXPECT_TRUE(std::equal(c.source.begin(),
                               c.source.begin() + static_cast<long>(c.headerBytes), after.begin()));
        // The edge fix treats rows the same from either end, so a picture stored upside down
        // is fixed into the reference upside down.
        const Bytes expected =
            c.flipped ? RowsReversed(reference, size_t{4} * picture.width) : reference;
        EXPECT_EQ(ReadWithImageMagick(dir / "a.bmp", dir / "a.rgba"), expected);
    }
}

}  // namespace
}  // namespace clitest
