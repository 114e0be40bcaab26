// The memory budget on a real run: many large pictures worked on at once stay, together,
// within --memory-limit, measured by the process's own peak resident size, while the same run
// without it goes past.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace clitest
