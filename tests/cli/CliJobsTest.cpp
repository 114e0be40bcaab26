// Several workers give what one gives: the same files written, the same report in the same
// order, the same exit status, also when two names lead to one file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"

namespace clitest {
namespace {

using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Every kind of file, many sprites, a file with a second hard link, and a file named twice.
void WriteMixedFolder(const std::string& root) {
    WriteFiles(root, MixedFiles());
    ASSERT_EQ(::mkdir((root + "/sprites").c_str(), 0755), 0);
    for (uint32_t i = 0; i < 60; ++i) {
        WriteFileBytes(root + "/sprites/s" + std::to_string(100 + i) + ".png",
                       SpritePng(8 + i % 23, 9 + i % 17, i));
    }
    ASSERT_EQ(
        ::link((root + "/sprites/s100.png").c_str(), (root + "/sub/same-as-s100.png").c_str()), 0);
}

// The report with the run's own folder taken out of every path.
nlohmann::json Report(const std::string& json, const std::string& root) {
    nlohmann::json report = nlohmann::json::parse(json);
    for (nlohmann::json& entry : report["files"]) {
        std::string path = entry["path"];
        entry["path"] = path.substr(root.size());
    }
    return report;
}

TEST(CliJobs, OneWorkerAndEightGiveTheSameTreeReportAndStatus) {
    TempDir one, eight;
    WriteMixedFolder(one.Path());
    WriteMixedFolder(eight.Path());
    const auto run = [](const std::string& root, const char* jobs) {
        // The sprite folder is also named on its own after the whole tree: its files come twice.
        return RunCli({"-r", "--json", "-j", jobs, root, root + "/sprites"});
    };
    const CliRun a = run(one.Path(), "1");
    const CliRun b = run(eight.Path(), "8");
    EXPECT_EQ(a.status, 1) << a.err;  // the damaged file
    EXPECT_EQ(b.status, a.status) << b.err;
    EXPECT_EQ(Report(b.out, eight.Path()), Report(a.out, one.Path()));
    EXPECT_EQ(SnapshotTree(eight.Path()), SnapshotTree(one.Path()));
    EXPECT_TRUE(TemporaryFiles(eight.Path()).empty());
    // The sprites reached a second time, and the hard link, are taken once.
    const nlohmann::json report = Report(a.out, one.Path());
    EXPECT_EQ(report["totals"]["fixed"], 60 + 6);
    EXPECT_EQ(report["totals"]["clean"], 1);  // the opaque one
}

}  // namespace
}  // namespace clitest
