// --shard K/N: shards 1..N of a tree take every file exactly once and together give what one
// run gives (the same entries and totals); a file's shard depends only on its
// path below the PATH, by a documented hash that must never change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include <nlohmann/json.hpp>

#include "app/cli/ShardSelector.h"
#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"

namespace clitest {
namespace {

using testsupport::TempDir;
using testsupport::WriteFileBytes;

// A few hundred small files in nested folders, of every outcome but damaged: fixed, clean and
// left as designed.
void MakeTree(const std::string& root) {
    const std::vector<MixedFile> mixed = MixedFiles();
    const std::vector<Bytes> contents = {SpritePng(4, 4, 1), SpritePng(5, 3, 2), SpritePng(3, 6, 3),
                                         mixed[2].content,   // clean
                                         mixed[3].content};  // left
    ::mkdir(root.c_str(), 0755);
    size_t n = 0;
    for (int folder = 0; folder < 12; ++folder) {
        const std::string path = root + "/set" + std::to_string(folder);
        ::mkdir(path.c_str(), 0755);
        for (int file = 0; file < 25; ++file, ++n) {
            WriteFileBytes(path + "/sprite-" + std::to_string(file) + (n % 7 ? ".png" : ".bmp"),
                           n % 7 ? contents[n % contents.size()] : mixed[6].content);
        }
    }
}

std::map<std::string, nlohmann::json> EntriesByPath(const nlohmann::json& report) {
    std::map<std::string, nlohmann::json> entries;
    for (const nlohmann::json& entry : report["files"]) {
        entries[entry["path"]] = entry;
    }
    return entries;
}

TEST(CliShard, ShardsAreDisjointCoverTheTreeAndEqualOneRun) {
    TempDir root;
    MakeTree(root / "tree");
    const CliRun whole = RunCli({"-r", "--json", "--dry-run", "tree"}, root.Path());
    ASSERT_EQ(whole.status, 0) << whole.err;
    const nlohmann::json wholeReport = nlohmann::json::parse(whole.out);
    const auto wholeEntries = EntriesByPath(wholeReport);
    ASSERT_EQ(wholeEntries.size(), 300u);

    constexpr int kShards = 4;
    std::map<std::string, nlohmann::json> merged;
    nlohmann::json totals = nlohmann::json::object();
    for (int k = 1; k <= kShards; ++k) {
        const std::string shard = std::to_string(k) + "/" + std::to_string(kShards);
        const CliRun run =
            RunCli({"-r", "--json", "--dry-run", "--shard", shard, "tree"}, root.Path());
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json report = nlohmann::json::parse(run.out);
        EXPECT_EQ(report["shard"], shard);
        const auto entries = EntriesByPath(report);
        EXPECT_GT(entries.size(), 30u) << shard;  // the hash spreads the files
        for (const auto& [path, entry] : entries) {
            EXPECT_TRUE(merged.emplace(path, entry).second) << path << " taken twice";
        }
        for (const auto& [key, value] : report["totals"].items()) {
            totals[key] = totals.value(key, uint64_t{0}) + value.get<uint64_t>();
        }
    }
    EXPECT_EQ(merged, wholeEntries);
    EXPECT_EQ(totals, wholeReport["totals"]);
}

TEST(CliShard, AFilesShardDependsOnlyOnItsPathBelowThePath) {
    TempDir root;
    MakeTree(root / "tree");
    // The same tree named three ways, and one of its folders named on its own: the files a
    // shard takes are the same by their path below what was named.
    const auto taken = [&](const std::string& path, const std::string& cut) {
        const CliRun run =
            RunCli({"-r", "--dry-run", "--json", "--shard", "2/3", path}, root.Path());
        std::set<std::string> below;
        const nlohmann::json report = nlohmann::json::parse(run.out);
        for (const nlohmann::json& entry : report["files"]) {
            below.insert(entry["path"].get<std::string>().substr(cut.size()));
        }
        return below;
    };
    const std::set<std::string> relative = taken("tree", "tree/");
    EXPECT_EQ(taken(root / "tree/", root / "tree/"), relative);
    EXPECT_EQ(taken("./tree", "./tree/"), relative);
    for (const std::string& below : taken("tree/set3", "tree/set3/")) {
        EXPECT_EQ(ShardOf(below, 3), 2u) << below;
    }
}

// The hash is documented and shared between machines and versions: FNV-1a's published test
// values, and the shards of a few paths, pinned.
TEST(CliShard, TheHashIsFnv1aAndItsShardsArePinned) {
    EXPECT_EQ(ShardHash(""), 0xcbf29ce484222325u);
    EXPECT_EQ(ShardHash("a"), 0xaf63dc4c8601ec8cu);
    EXPECT_EQ(ShardHash("foobar"), 0x85944171f73967e8u);
    EXPECT_EQ(ShardOf("a", 4), 1 + 0xaf63dc4c8601ec8cu % 4);
    EXPECT_EQ(ShardOf("foobar", 7), 1 + 0x85944171f73967e8u % 7);
    EXPECT_EQ(ShardOf("anything", 1), 1u);
}

TEST(CliShard, AShardThatIsNotKOfNIsAUsageError) {
    TempDir dir;
    WriteFileBytes(dir / "a.png", SpritePng(4, 4, 1));
    for (const char* shard : {"0/3", "4/3", "1/0", "3", "1/", "/3", "a/b", "1/3x", "-1/3", " 1/3",
                              "+1/3", "1/99999999999"}) {
        const CliRun run = RunCli({"--shard", shard, dir / "a.png"});
        EXPECT_EQ(run.status, 2) << shard << ": " << run.err;
    }
    for (const char* shard : {"1/1", "3/3", "01/3"}) {
        EXPECT_EQ(RunCli({"--shard", shard, dir / "a.png"}).status, 0) << shard;
    }
}

}  // namespace
}  // namespace clitest
