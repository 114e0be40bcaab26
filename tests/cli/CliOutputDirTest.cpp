// --output-dir: the output folder becomes a complete tree of the PNG and BMP files found, each
// at the path it has below the PATH it was found under: fixed, or copied byte for byte when it
// is clean or left as designed; damaged files stay out. The sources stay as they were, and a
// second run changes nothing in the output.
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

// Every regular file's modification time and inode: a rewrite with the same bytes shows too.
std::map<std::string, std::pair<int64_t, ino_t>> Stamps(const std::string& root) {
    std::map<std::string, std::pair<int64_t, ino_t>> stamps;
    for (const auto& [name, bytes] : SnapshotTree(root)) {
        struct stat st {};
        ::stat((root + "/" + name).c_str(), &st);
        stamps[name] = {int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec, st.st_ino};
    }
    return stamps;
}

TEST(CliOutputDir, EveryImageFoundEndsUpBelowItFixedOrCopied) {
    TempDir sources, in_place, out;
    const std::vector<MixedFile> files = MixedFiles();
    WriteFiles(sources / "art", files);
    WriteFiles(in_place / "art", files);
    WriteFileBytes(sources / "single.png", SpritePng(6, 6, 9));
    WriteFileBytes(in_place / "single.png", SpritePng(6, 6, 9));
    WriteFileBytes(sources / "notes.txt", {'h', 'i'});
    const TreeSnapshot before = SnapshotTree(sources.Path());

    const std::vector<std::string> args = {"-r",
                                           "--json",
                                           "-o",
                                           out / "result",
                                           sources / "art",
                                           sources / "single.png",
                                           sources / "notes.txt"};
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 1) << run.err;  // the damaged file
    EXPECT_EQ(SnapshotTree(sources.Path()), before);

    // The same run in place says what each fixed output must hold; the others are copies.
    RunCli({"-r", in_place / "art", in_place / "single.png"});
    const TreeSnapshot fixed = SnapshotTree(in_place.Path());
    TreeSnapshot expected;
    for (const MixedFile& file : files) {
        if (file.outcome && std::string(file.outcome) != "damaged") {
            expected[file.name] =
                std::string(file.outcome) == "fixed" ? fixed.at("art/" + file.name) : file.content;
        }
    }
    expected["single.png"] = fixed.at("single.png");
    EXPECT_EQ(SnapshotTree(out / "result"), expected);

    const nlohmann::json report = nlohmann::json::parse(run.out);
    for (const nlohmann::json& entry : report["files"]) {
        EXPECT_EQ(entry.contains("output"), true) << entry.dump();
    }

    // A second run writes nothing there: same bytes, same times, same inodes.
    const auto stamps = Stamps(out / "result");
    const CliRun again = RunCli(args);
    EXPECT_EQ(again.status, 1) << again.err;
    EXPECT_EQ(SnapshotTree(out / "result"), expected);
    EXPECT_EQ(Stamps(out / "result"), stamps);
    EXPECT_EQ(nlohmann::json::parse(again.out)["totals"], report["totals"]);
}

TEST(CliOutputDir, AStaleOrMissingOutputIsWrittenAgain) {
    TempDir sources, out;
    WriteFiles(sources.Path(), MixedFiles());
    ASSERT_EQ(RunCli({"-o", out.Path(), sources.Path()}).status, 1);
    const TreeSnapshot complete = SnapshotTree(out.Path());
    WriteFileBytes(out / "edge.png", {1, 2, 3});        // a fixed file's output
    WriteFileBytes(out / "opaque.png", {4, 5, 6});      // a clean file's copy
    ASSERT_EQ(::unlink((out / "rgb.png").c_str()), 0);  // a left file's copy
    const auto stamps = Stamps(out.Path());
    ASSERT_EQ(RunCli({"-o", out.Path(), sources.Path()}).status, 1);
    EXPECT_EQ(SnapshotTree(out.Path()), complete);
    const auto after = Stamps(out.Path());
    EXPECT_EQ(after.at("EDGE.BMP"), stamps.at("EDGE.BMP"));  // the untouched ones stay
    EXPECT_NE(after.at("opaque.png"), stamps.at("opaque.png"));
}

TEST(CliOutputDir, ADryRunCopiesNothing) {
    TempDir sources, out;
    WriteFiles(sources.Path(), MixedFiles());
    const CliRun run = RunCli({"--dry-run", "-o", out / "result", sources.Path()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_FALSE(testsupport::PathExists(out / "result"));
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
