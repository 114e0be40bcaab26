// --output-dir: results land below the output folder at the path each file has below the PATH
// it was found under, the sources stay as they were, and files needing no change are not
// copied.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"

namespace clitest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(CliOutputDir, MirrorsPathsBelowEachPathAndLeavesTheSourcesAlone) {
    TempDir sources, in_place, out;
    const std::vector<MixedFile> files = MixedFiles();
    WriteFiles(sources / "art", files);
    WriteFiles(in_place / "art", files);
    WriteFileBytes(sources / "single.png", SpritePng(6, 6, 9));
    WriteFileBytes(in_place / "single.png", SpritePng(6, 6, 9));
    const TreeSnapshot before = SnapshotTree(sources.Path());

    const CliRun run =
        RunCli({"-r", "--json", "-o", out / "result", sources / "art", sources / "single.png"});
    EXPECT_EQ(run.status, 1) << run.err;  // the damaged file
    EXPECT_EQ(SnapshotTree(sources.Path()), before);

    // The same run in place says what each output must hold.
    RunCli({"-r", in_place / "art", in_place / "single.png"});
    const TreeSnapshot fixed = SnapshotTree(in_place.Path());
    TreeSnapshot expected;
    for (const MixedFile& file : files) {
        if (file.outcome && std::string(file.outcome) == "fixed") {
            expected[file.name] = fixed.at("art/" + file.name);
        }
    }
    expected["single.png"] = fixed.at("single.png");
    EXPECT_EQ(SnapshotTree(out / "result"), expected);

    const nlohmann::json report = nlohmann::json::parse(run.out);
    for (const nlohmann::json& entry : report["files"]) {
        EXPECT_EQ(entry.contains("output"), true) << entry.dump();
    }
}

TEST(CliOutputDir, TwoFilesForOneOutputWriteTheFirstAndReportTheSecond) {
    TempDir a, b, out;
    WriteFileBytes(a / "hero.png", SpritePng(7, 7, 1));
    WriteFileBytes(b / "hero.png", SpritePng(7, 7, 2));
    const CliRun run = RunCli({"-o", out.Path(), a.Path(), b.Path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("not written: " + b / "hero.png" + ": its output " + out / "hero.png" +
                           " is already written for " + a / "hero.png"),
              std::string::npos)
        << run.err;
    TempDir check;
    WriteFileBytes(check / "hero.png", SpritePng(7, 7, 1));
    RunCli({check / "hero.png"});
    EXPECT_EQ(ReadFileBytes(out / "hero.png"), ReadFileBytes(check / "hero.png"));
}

TEST(CliOutputDir, AnOutputFolderBlockedByAFileIsReportedNotWritten) {
    TempDir dir;
    WriteFileBytes(dir / "in.png", SpritePng(6, 5, 3));
    WriteFileBytes(dir / "blocker", {1});
    const CliRun run = RunCli({"-o", dir / "blocker/sub", dir / "in.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("not written: " + dir / "in.png" + ": cannot create folder"),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace clitest
