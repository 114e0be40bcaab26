// What the fix learns of a file before it takes its pixels: a FIFO or device in place of the
// file is refused at once, never waited on, and the memory a file will take is estimated from
// its header, with claims too large to count standing for more than any budget.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "app/fix/FileFix.h"
#include "app/fix/FixMemory.h"
#include "app/fix/ImageFormats.h"
#include "app/fix/MemoryGate.h"
#include "app/fix/SourceFile.h"
#include "png/PngCodecRegistration.h"
#include "support/BmpFile.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

TEST(SourceFile, AFifoNamedLikeAPictureIsRefusedWithoutWaitingForAWriter) {
    static TPngCodecRegistration codec;
    TempDir dir;
    // No writer ever opens it: a blocking open or read would hang the test.
    ASSERT_EQ(::mkfifo((dir / "sprite.png").c_str(), 0644), 0);
    FixOptions options;
    options.CountChanges = true;
    const FileResult result = FixFile(dir / "sprite.png", dir / "sprite.png", options);
    EXPECT_EQ(result.Outcome, FileOutcome::LeftAsDesigned);
    EXPECT_EQ(result.Reason, "not a regular file");
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "sprite.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";
}

Bytes PngHeader(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType) {
    Bytes bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    bytes.insert(bytes.end(), {depth, colourType, 0, 0, 0, 0, 0, 0, 0});
    return bytes;
}

uint64_t Estimate(const char* path, const Bytes& head, uint64_t fileSize, int optimize = 0) {
    FixOptions options;
    options.CountChanges = true;
    options.Codec.PngEncode.Optimize = optimize;
    return EstimateFixMemory(*FindImageFormat(path), head.data(), head.size(), fileSize, options);
}

TEST(FixMemory, TheThoroughSearchCountsWhereItRuns) {
    constexpr uint64_t MB = uint64_t{1} << 20;
    // 700 x 600 RGBA: 1.6 MiB of filtered rows, within the thorough search's reach. Its parse of
    // a part of a megabyte took up to 21 MB on images of several kinds, measured.
    const Bytes background = PngHeader(700, 600, 8, 6);
    EXPECT_GE(Estimate("a.png", background, MB, 4), Estimate("a.png", background, MB, 3) + 20 * MB);
    // A 2048 x 2048 sheet is past it: the same as effort 3.
    const Bytes sheet = PngHeader(2048, 2048, 8, 6);
    EXPECT_EQ(Estimate("a.png", sheet, 6 * MB, 4), Estimate("a.png", sheet, 6 * MB, 3));
}

TEST(FixMemory, EstimatesFromTheHeaderAndSaturatesOnClaimsTooLargeToCount) {
    constexpr uint64_t MB = uint64_t{1} << 20;
    const uint64_t sheet = Estimate("a.png", PngHeader(2048, 2048, 8, 6), 6 * MB);
    // Two copies of the 32-bit image at least (the image and the encoder's rows), and less
    // than a third of what a thousand such files would need.
    EXPECT_GT(sheet, 2 * 2048 * 2048 * 4u);
    EXPECT_LT(sheet, 128 * MB);
    EXPECT_LT(Estimate("a.png", PngHeader(256, 256, 8, 6), 20000), sheet);
    EXPECT_GT(Estimate("a.png", PngHeader(2048, 2048, 16, 6), 6 * MB), sheet / 2);
    // Nothing the reader would take: the file's bytes and a little.
    for (const Bytes& head : {Bytes{'x', 'y'}, PngHeader(0, 10, 8, 6)}) {
        EXPECT_LE(Estimate("a.png", head, 1000), 1000 + 2 * MB);
    }
    // A header claiming far more than its file could inflate to is refused before any pixel.
    EXPECT_LE(Estimate("a.png", PngHeader(60000, 60000, 8, 6), 1000), 1000 + 2 * MB);
    const Bytes bmp = testsupport::Make32BitBmp(1000, 1000, std::vector<uint32_t>(1000000, 1));
    // The file, then the image beside the copy that counts changes or beside the new file.
    EXPECT_GE(Estimate("a.bmp", Bytes(bmp.begin(), bmp.begin() + 64), bmp.size()),
              2 * 1000 * 1000 * 4u);
    // A BMP header claiming 2^31 x 2^31 of 32 bits: past 64 bits, taken as more than any budget.
    Bytes huge(bmp.begin(), bmp.begin() + 64);
    huge[18] = huge[22] = 0xFF, huge[19] = huge[23] = 0xFF, huge[20] = huge[24] = 0xFF;
    huge[21] = huge[25] = 0x7F;
    EXPECT_EQ(Estimate("a.bmp", huge, UINT64_MAX / 2), UINT64_MAX);
}

TEST(FixMemory, ARefusalSaysWhatTheFileNeedsAndTheLimitInWholeUnits) {
    constexpr uint64_t KB = uint64_t{1} << 10;
    constexpr uint64_t MB = uint64_t{1} << 20;
    const struct {
        uint64_t needs;
        uint64_t limit;
        const char* reason;
    } cases[] = {
        {840 * MB, 200 * MB, "needs 840 MB, more than the memory limit 200 MB"},
        // The need rounds up and the limit down: never "needs 200 MB, more than ... 200 MB".
        {200 * MB + 1, 200 * MB, "needs 201 MB, more than the memory limit 200 MB"},
        {200 * MB + 2, 200 * MB + 1, "needs 201 MB, more than the memory limit 200 MB"},
        {3 * MB, 512 * KB, "needs 3072 KB, more than the memory limit 512 KB"},
        {UINT64_MAX, 200 * MB, "needs 17592186044416 MB, more than the memory limit 200 MB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NeedsMoreMemoryReason(c.needs, c.limit, "the memory limit"), c.reason);
    }
}

}  // namespace
