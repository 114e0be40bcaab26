// qx-alpha over a folder of every kind of file: each file's outcome, the exit status, the
// report in both forms, and what a second run and a dry run change (nothing).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"
#include "support/LibpngWriter.h"

namespace clitest {
namespace {

using testsupport::TempDir;

// Fills a temporary folder with the files of MixedFiles, runs qx-alpha over it and compares the
// JSON report, the lines on standard error and the bytes on disk with what that table expects.
// EntriesByName indexes the report by each file's path below the root, so results from different
// folders can be compared. Runs rewrite files in place, so a test that needs unfixed input more
// than once writes a fresh folder for each run.
std::map<std::string, nlohmann::json> EntriesByName(const std::string& json,
                                                    const std::string& root) {
    std::map<std::string, nlohmann::json> entries;
    const nlohmann::json report = nlohmann::json::parse(json);
    for (const nlohmann::json& entry : report["files"]) {
        std::string path = entry["path"];
        entries[path.substr(root.size() + 1)] = entry;
    }
    return entries;
}

// GoogleTest builds a new fixture object for each test, so what one test rewrites or deletes never
// reaches another.
class CliOutcomes : public ::testing::Test {
protected:
    void SetUp() override {
        files_ = MixedFiles();
        WriteFiles(dir_.Path(), files_);
    }

    // Each file the run should meet, with the outcome it should have.
    std::map<std::string, std::string> Expected(bool recursive) const {
        std::map<std::string, std::string> expected;
        for (const MixedFile& file : files_) {
            // A null outcome marks a file the run should not list at all. Files marked
            // onlyRecursive are expected only when sub-folders are searched.
            if (file.outcome && (recursive || !file.onlyRecursive)) {
                expected[file.name] = file.outcome;
            }
        }
        return expected;
    }

    TempDir dir_;
    // Kept after the folder is filled, because tests write further copies from it and Expected
    // reads the outcomes from it.
    std::vector<MixedFile> files_;
};

TEST_F(CliOutcomes, EveryKindOfFileGetsItsOutcomeAndADamagedOneFailsTheRun) {
    for (bool recursive : {false, true}) {
        // The first pass fixes its files, so a second pass over the same folder would find them
        // clean.
        TempDir fresh;
        WriteFiles(fresh.Path(), files_);
        std::vector<std::string> args = {"--json", fresh.Path()};
        if (recursive) {
            args.insert(args.begin(), "-r");
        }
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 1) << run.err;
        const auto entries = EntriesByName(run.out, fresh.Path());
        std::map<std::string, std::string> outcomes;
        for (const auto& [name, entry] : entries) {
            outcomes[name] = entry["outcome"];
            const bool explained = !entry["reason"].get<std::string>().empty();
            const bool fixedOrClean = outcomes[name] == "fixed" || outcomes[name] == "clean";
            // A reason must be present exactly when the outcome is neither fixed nor clean, so the
            // two flags must differ. A "left" entry with a reason gives true and false and passes;
            // a "clean" one with a reason gives true twice and fails.
            EXPECT_NE(explained, fixedOrClean) << name << ": " << entry.dump();
        }
        // Comparing whole maps catches a missing or an unexpected file as well as a wrong outcome.
        EXPECT_EQ(outcomes, Expected(recursive)) << "recursive " << recursive;
        // The failure is named on standard error, with the summary.
        EXPECT_NE(run.err.find("damaged: " + fresh / "broken.png"), std::string::npos) << run.err;
        // The text starts after the number of fixed files, because only that count depends on the
        // recursion: 3 without it, 6 with it.
        EXPECT_NE(run.err.find(" fixed, 1 already clean, 3 left as designed, 1 damaged, 0 not "
                               "written"),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(CliOutcomes, ReportCountsEveryFileAndItsBytes) {
    const CliRun run = RunCli({"--json", "-r", dir_.Path()});
    const nlohmann::json report = nlohmann::json::parse(run.out);
    const nlohmann::json& totals = report["totals"];
    EXPECT_EQ(totals["files"], report["files"].size());
    // The five outcomes add up to 6 + 1 + 3 + 1 + 0 = 11 files. A new entry in MixedFiles changes
    // these numbers and those in the other tests.
    EXPECT_EQ(totals["fixed"], 6);
    EXPECT_EQ(totals["clean"], 1);
    EXPECT_EQ(totals["left"], 3);
    EXPECT_EQ(totals["damaged"], 1);
    EXPECT_EQ(totals["not_written"], 0);
    EXPECT_EQ(report["interrupted"], false);
    uint64_t before = 0, after = 0;
    for (const nlohmann::json& entry : report["files"]) {
        const std::string path = entry["path"];
        before += entry["bytes_before"].get<uint64_t>();
        after += entry["bytes_after"].get<uint64_t>();
        // What the report says a file holds now is what it holds.
        EXPECT_EQ(entry["bytes_after"].get<uint64_t>(), testsupport::ReadFileBytes(path).size())
            << path;
        // Holds because this run has no --force; a forced file can be reported fixed with 0 pixels
        // changed.
        if (entry["outcome"] == "fixed") {
            EXPECT_GT(entry["pixels_changed"].get<uint64_t>(), 0u) << path;
        }
    }
    EXPECT_EQ(totals["bytes_before"], before);
    EXPECT_EQ(totals["bytes_after"], after);
}

TEST_F(CliOutcomes, ASecondRunFindsEverythingCleanAndChangesNoByte) {
    // The damaged file would make both runs exit with status 1, so it is removed first.
    ASSERT_EQ(::unlink((dir_ / "broken.png").c_str()), 0);
    ASSERT_EQ(RunCli({"-r", dir_.Path()}).status, 0);
    const TreeSnapshot afterFirst = SnapshotTree(dir_.Path());
    const CliRun second = RunCli({"-r", "--json", dir_.Path()});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(SnapshotTree(dir_.Path()), afterFirst);
    for (const auto& [name, entry] : EntriesByName(second.out, dir_.Path())) {
        EXPECT_TRUE(entry["outcome"] == "clean" || entry["outcome"] == "left") << name;
    }
    // The 6 files fixed by the first run join the 1 that was clean before, which makes 7.
    EXPECT_NE(second.err.find("0 fixed, 7 already clean"), std::string::npos) << second.err;
}

TEST_F(CliOutcomes, DryRunReportsWhatItWouldDoAndWritesNothing) {
    // The dry run has to come before the real one: both must see the same unfixed files for their
    // reports to agree.
    const TreeSnapshot before = SnapshotTree(dir_.Path());
    const CliRun dry = RunCli({"-n", "-r", "--json", dir_.Path()});
    EXPECT_EQ(SnapshotTree(dir_.Path()), before);
    // A dry run still reads every file, so the damaged one fails it as it fails a real run.
    EXPECT_EQ(dry.status, 1);
    EXPECT_TRUE(nlohmann::json::parse(dry.out)["dry_run"].get<bool>());
    EXPECT_NE(dry.err.find("(dry run: nothing was written)"), std::string::npos) << dry.err;

    // The real run then does what the dry run announced, to the byte count.
    const CliRun real = RunCli({"-r", "--json", dir_.Path()});
    const auto announced = EntriesByName(dry.out, dir_.Path());
    for (const auto& [name, entry] : EntriesByName(real.out, dir_.Path())) {
        // The lookup with at() throws for a name the dry run did not announce, which fails the
        // test.
        EXPECT_EQ(entry["outcome"], announced.at(name)["outcome"]) << name;
        EXPECT_EQ(entry["bytes_after"], announced.at(name)["bytes_after"]) << name;
        EXPECT_EQ(entry["pixels_changed"], announced.at(name)["pixels_changed"]) << name;
    }
}

TEST_F(CliOutcomes, VerboseListsEveryFileQuietOnlyFailuresDefaultFailuresAndSummary) {
    const struct {
        const char* flag;
        size_t lines;  // on standard error
    } cases[] = {
        {"-v", 8 + 1},  // every file of the folder, and the summary
        {"-q", 1},      // the damaged file only
        {nullptr, 2},   // the damaged file and the summary
    };
    for (const auto& c : cases) {
        TempDir fresh;
        WriteFiles(fresh.Path(), files_);
        std::vector<std::string> args = {fresh.Path()};
        if (c.flag) {
            args.insert(args.begin(), c.flag);
        }
        const CliRun run = RunCli(args);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), static_cast<long>(c.lines))
            << (c.flag ? c.flag : "default") << ":\n"
            << run.err;
        EXPECT_TRUE(run.out.empty()) << "only --json writes to standard output";
    }
}

TEST_F(CliOutcomes, ReadOnlyFileIsReportedNotWrittenAndLeftAsItWas) {
    const std::string path = dir_ / "edge.png";
    const Bytes before = testsupport::ReadFileBytes(path);
    // Only the file is made read-only. Its folder stays writable, so a new file could still be put
    // in its place, and the program must refuse because of the file's own mode.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const CliRun run = RunCli({path});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("not written: " + path + ": read-only file"), std::string::npos)
        << run.err;
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
}

TEST_F(CliOutcomes, ANamedFileOfAnotherKindIsReportedLeftAsDesigned) {
    const CliRun run = RunCli({"--json", dir_ / "readme.txt"});
    // A file left as designed is no failure, so the status is 0 even though nothing was done.
    EXPECT_EQ(run.status, 0);
    const nlohmann::json entry = nlohmann::json::parse(run.out)["files"][0];
    EXPECT_EQ(entry["outcome"], "left");
    EXPECT_EQ(entry["reason"], "not a PNG or BMP file");
}

TEST_F(CliOutcomes, NamesThatAreNotUtf8SurviveTheReportAndAreFixed) {
    // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8. Each hexadecimal escape ends at the
    // next character that is no hexadecimal digit, here "-" or "t".
    const std::string name = "sprite-\xff\xfe-\xe9t\xe9.png";  // Latin-1 bytes
    const std::string path = dir_ / name;
    testsupport::WriteFileBytes(path, SpritePng(8, 8, 11));
    const CliRun run = RunCli({"--json", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json entry = nlohmann::json::parse(run.out)["files"][0];
    EXPECT_EQ(entry["outcome"], "fixed");
    // JSON text is Unicode and cannot carry these bytes as they are, so the exact path travels in
    // a field of its own.
    ASSERT_TRUE(entry.contains("path_base64"));
    // Decoding the base64 gives back the exact bytes of the path.
    const std::string encoded = entry["path_base64"];
    std::string decoded;
    uint32_t bits = 0;
    int count = 0;
    for (char c : encoded) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(digits, c);
        if (c == '=' || !at) {
            break;
        }
        // Each character adds 6 bits at the low end. Older bits drop off the top of the unsigned
        // word without harm, since fewer than 8 of them are still waiting.
        bits = bits << 6 | static_cast<uint32_t>(at - digits);
        // The count of waiting bits runs 6, then 12 giving a byte and leaving 4, then 10 leaving
        // 2, then 8 leaving 0: four characters yield three bytes.
        if ((count += 6) >= 8) {
            count -= 8;
            decoded.push_back(static_cast<char>(bits >> count & 0xFF));
        }
    }
    EXPECT_EQ(decoded, path);
    EXPECT_FALSE(entry.contains("output_base64"));
}

}  // namespace
}  // namespace clitest
