// A dry run decides as the run does, also when PATHs name one file more than once (twice by
// name, through a folder and by name, a folder and its sub-folder, another hard link): each file
// is taken once, at its first place, in both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"

namespace clitest {
namespace {

using testsupport::TempDir;
using testsupport::WriteFileBytes;

void WriteTree(const std::string& root) {
    std::filesystem::create_directories(root + "/art/sub");
    WriteFileBytes(root + "/art/a.png", SpritePng(7, 6, 2));
    WriteFileBytes(root + "/art/b.png", SpritePng(6, 6, 3));
    WriteFileBytes(root + "/art/sub/c.png", SpritePng(6, 7, 4));
    ASSERT_EQ(::link((root + "/art/a.png").c_str(), (root + "/a-link.png").c_str()), 0);
}

// Each reported path with its outcome, in report order, and the totals.
std::pair<std::vector<std::string>, nlohmann::json> Decisions(const std::string& json) {
    const nlohmann::json report = nlohmann::json::parse(json);
    std::vector<std::string> decisions;
    for (const nlohmann::json& entry : report["files"]) {
        decisions.push_back(entry["path"].get<std::string>() + " " +
                            entry["outcome"].get<std::string>());
    }
    nlohmann::json totals = report["totals"];
    totals.erase("bytes_after");  // a dry run measures, but the run's bytes are the files'
    return {decisions, totals};
}

TEST(CliDryRunMatches, AFileNamedMoreThanOnceIsTakenOnceInADryRunAndInTheRun) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        size_t files;  // reported
    } cases[] = {
        {"a file named twice", {"art/a.png", "art/a.png"}, 1},
        {"spelled two ways", {"art/a.png", "./art/a.png", "art//a.png"}, 1},
        {"a folder and a file in it", {"art", "art/a.png", "art/b.png"}, 2},
        {"a folder twice", {"art", "art"}, 2},
        {"a tree and its sub-folder", {"-r", "art", "art/sub"}, 3},
        {"another hard link", {"art/a.png", "a-link.png"}, 1},
        {"into an output folder", {"-o", "out", "art", "art/a.png"}, 2},
        {"from a list too", {"art/a.png", "--files-from", "list"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dry, real;
        WriteTree(dry.Path());
        WriteTree(real.Path());
        for (const TempDir* dir : {&dry, &real}) {
            WriteFileBytes(*dir / "list", Bytes{'a', 'r', 't', '/', 'b', '.', 'p', 'n', 'g', '\n',
                                                'a', '-', 'l', 'i', 'n', 'k', '.', 'p', 'n', 'g'});
        }
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliLaunch launch;
        launch.cwd = real.Path();
        const CliRun run = RunCli(args, launch);
        args.insert(args.begin(), "--dry-run");
        launch.cwd = dry.Path();
        const CliRun dryRun = RunCli(args, launch);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(dryRun.status, run.status) << dryRun.err;
        const auto [runDecisions, runTotals] = Decisions(run.out);
        const auto [dryDecisions, dryTotals] = Decisions(dryRun.out);
        EXPECT_EQ(dryDecisions, runDecisions);
        EXPECT_EQ(dryTotals, runTotals);
        EXPECT_EQ(runDecisions.size(), c.files);
        EXPECT_EQ(runTotals["fixed"], c.files) << run.out;
        // The summaries agree, but for the dry run's note.
        const std::string note = " (dry run: nothing was written)";
        std::string drySummary = dryRun.err;
        ASSERT_NE(drySummary.find(note), std::string::npos) << dryRun.err;
        drySummary.erase(drySummary.find(note), note.size());
        EXPECT_EQ(drySummary, run.err);
    }
}

}  // namespace
}  // namespace clitest
