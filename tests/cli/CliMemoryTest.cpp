// The memory budget on a real run: many large pictures worked on at once stay, together,
// within --memory-limit, measured by the process's own peak resident size, while the same run
// without it goes past; a file that alone needs more than the limit, or than the machine has,
// is refused before it is read.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"

namespace clitest {
namespace {

using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(CliMemory, TheBudgetKeepsARunOfLargePicturesBelowIt) {
#ifdef QX_SANITIZED
    // A sanitizer's shadow memory and quarantine are no measure of the program's own.
    GTEST_SKIP() << "runs in the optimised build";
#endif
    TempDir dir;
    constexpr int kFiles = 8;
    const testsupport::Bytes sheet = SpritePng(1024, 1024, 7);
    for (int i = 0; i < kFiles; ++i) {
        WriteFileBytes(dir / ("sheet" + std::to_string(i) + ".png"), sheet);
    }
    // About 21 MB are estimated for each picture with the plain encoder (-O 0, the quickest):
    // 40 MB lets one run at a time.
    constexpr long kLimitKb = 40 * 1024;
    WriteFileBytes(dir / "small.png", SpritePng(8, 8, 1));
    const CliRun base = RunCli({"-q", "-O", "0", "--dry-run", dir / "small.png"});
    const CliRun limited =
        RunCli({"-q", "-O", "0", "-j", "8", "--dry-run", "--memory-limit", "40M", dir.Path()});
    const CliRun free = RunCli({"-q", "-O", "0", "-j", "8", "--dry-run", dir.Path()});
    ASSERT_EQ(limited.status, 0) << limited.err;
    ASSERT_EQ(free.status, 0) << free.err;
    // What the program holds without any picture: code, libraries, the allocator's start.
    EXPECT_LT(limited.peakKb, base.peakKb + kLimitKb);
    EXPECT_GT(free.peakKb, base.peakKb + kLimitKb) << "without the budget the run takes more";
}

void AppendChunk(testsupport::Bytes& file, const char* type, const testsupport::Bytes& data) {
    const auto length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        file.push_back(static_cast<uint8_t>(length >> shift));
    }
    const size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    const auto crc = static_cast<uint32_t>(
        crc32(0, file.data() + start, static_cast<uInt>(file.size() - start)));
    for (int shift = 24; shift >= 0; shift -= 8) {
        file.push_back(static_cast<uint8_t>(crc >> shift));
    }
}

// An RGBA PNG whose header claims width x height, with just enough image data for that to
// inflate from it at deflate's largest expansion (1032 to 1), so the reader's own check lets it
// through. Its data is never read when the file is refused, so it need not inflate at all.
testsupport::Bytes BombPng(uint32_t width, uint32_t height) {
    testsupport::Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    testsupport::Bytes header;
    for (uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            header.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    header.insert(header.end(), {8, 6, 0, 0, 0});
    AppendChunk(file, "IHDR", header);
    const uint64_t inflated = uint64_t{height} * (1 + uint64_t{width} * 4);
    AppendChunk(file, "IDAT", testsupport::Bytes(inflated / 1032 + 1, 0));
    AppendChunk(file, "IEND", {});
    return file;
}

TEST(CliMemory, AFileNeedingMoreThanTheLimitOrTheMachineIsRefusedUnread) {
    TempDir dir;
    // 4.2 MB claiming 32768 x 32768 (4 GiB of scanlines), and 16.7 MB claiming the largest
    // image there is (16 GiB of scanlines): more than any limit given here, and than a
    // machine that runs these tests has free.
    const testsupport::Bytes small = BombPng(32768, 32768);
    const testsupport::Bytes large = BombPng(65535, 65535);
    WriteFileBytes(dir / "small.png", small);
    WriteFileBytes(dir / "large.png", large);
    const CliRun limited = RunCli({"-j", "2", "--memory-limit", "200M", dir.Path()});
    EXPECT_EQ(limited.status, 1) << limited.err;
    const std::string over = "more than the memory limit 200 MB\n";
    for (const char* name : {"small.png", "large.png"}) {
        const std::string line = "not written: " + dir / name + ": needs ";
        const size_t at = limited.err.find(line);
        ASSERT_NE(at, std::string::npos) << limited.err;
        const std::string rest = limited.err.substr(at + line.size());
        // At least the claimed image, 4 bytes a pixel.
        EXPECT_GE(std::stoull(rest), uint64_t{4096}) << rest;
        EXPECT_NE(rest.find(" MB, " + over), std::string::npos) << rest;
    }
    EXPECT_NE(limited.err.find("0 damaged, 2 not written"), std::string::npos) << limited.err;

    const CliRun unlimited = RunCli({"--edges", "best", dir / "large.png"});
    EXPECT_EQ(unlimited.status, 1) << unlimited.err;
    EXPECT_NE(unlimited.err.find(", more than the memory available "), std::string::npos)
        << unlimited.err;
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "small.png"), small) << "left as it was";
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "large.png"), large) << "left as it was";
#ifndef QX_SANITIZED
    // Refused before a byte of its pixels was taken: no more than the program's own start.
    WriteFileBytes(dir / "tiny.png", SpritePng(8, 8, 1));
    const CliRun base = RunCli({"-q", "--dry-run", dir / "tiny.png"});
    EXPECT_LT(unlimited.peakKb, base.peakKb + 32 * 1024);
#endif
}

}  // namespace
}  // namespace clitest
