// A fixed file whose folder could not be flushed holds its new content but may not survive a
// crash: the run says so for the file, in text and in JSON, counts it, and exits with 1. Also
// for folders the run made below --output-dir. The folder flush is failed through the safe
// writer's fault hook, so the run is made in this process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/cli/CommandLine.h"
#include "app/cli/RunFix.h"
#include "cli/CliFixtures.h"
#include "cli/InProcessRun.h"
#include "durable/SafeFileWriter.h"
#include "png/PngCodecRegistration.h"

namespace clitest {
namespace {

using clitest::InProcessRun;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// The run in this process with the codec started for it.
InProcessRun RunInProcess(std::vector<std::string> args, const TempDir& scratch) {
    TPngCodecRegistration codec;
    return clitest::RunInProcess(std::move(args), scratch);
}

class FailedFolderFlush : public ::testing::Test {
protected:
    void SetUp() override {
        SetSafeWriteFaultHook(
            [](SafeWriteStep step) { return step != SafeWriteStep::FlushFolder; });
    }
    void TearDown() override { SetSafeWriteFaultHook(nullptr); }
    TempDir dir_;
    TempDir scratch_;
};

void ExpectNotDurableReported(const InProcessRun& run, size_t files) {
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("fixed, but could not be made durable: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the folder could not be flushed: Input/output error"),
              std::string::npos)
        << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["totals"]["not_durable"], files);
    EXPECT_EQ(report["totals"]["fixed"], files);
    for (const nlohmann::json& entry : report["files"]) {
        EXPECT_EQ(entry["outcome"], "fixed");
        EXPECT_NE(entry.value("not_durable", std::string()).find("could not be flushed"),
                  std::string::npos);
    }
}

TEST_F(FailedFolderFlush, InPlaceTheFileIsFixedAndReportedAsNotDurable) {
    WriteFileBytes(dir_ / "a.png", SpritePng(20, 20, 1));
    WriteFileBytes(dir_ / "b.png", SpritePng(30, 20, 2));
    const InProcessRun run = RunInProcess({"--json", dir_.Path()}, scratch_);
    ExpectNotDurableReported(run, 2);
    EXPECT_NE(ReadFileBytes(dir_ / "a.png"), SpritePng(20, 20, 1)) << "the new content is there";
    EXPECT_TRUE(TemporaryFiles(dir_.Path()).empty());
}

TEST_F(FailedFolderFlush, InFoldersMadeBelowTheOutputFolderTheFileIsReportedAsNotDurable) {
    ASSERT_EQ(::mkdir((dir_ / "in").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ / "in/deep").c_str(), 0755), 0);
    WriteFileBytes(dir_ / "in/deep/a.png", SpritePng(20, 20, 1));
    const InProcessRun run =
        RunInProcess({"--json", "-r", "-o", dir_ / "out/made", dir_ / "in"}, scratch_);
    ExpectNotDurableReported(run, 1);
    EXPECT_TRUE(testsupport::PathExists(dir_ / "out/made/deep/a.png"));
}

TEST(MadeFolders, WithoutAFaultEveryMadeFolderAndItsParentIsFlushedAndTheRunSucceeds) {
    TempDir dir, scratch;
    ASSERT_EQ(::mkdir((dir / "in").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "in/deep").c_str(), 0755), 0);
    WriteFileBytes(dir / "in/deep/a.png", SpritePng(20, 20, 1));
    int folderFlushes = 0;
    SetSafeWriteFaultHook([&](SafeWriteStep step) {
        folderFlushes += step == SafeWriteStep::FlushFolder ? 1 : 0;
        return true;
    });
    const InProcessRun run = RunInProcess({"-r", "-o", dir / "out/made", dir / "in"}, scratch);
    SetSafeWriteFaultHook(nullptr);
    EXPECT_EQ(run.status, 0) << run.err;
    // out, out/made and out/made/deep were made: each, and the folder above each (the test's
    // folder, out and out/made), once.
    EXPECT_EQ(folderFlushes, 4);
}

}  // namespace
}  // namespace clitest
