// --check as a CI gate: the exit status on clean, fixable and damaged trees, every file the fix
// would change listed even without --verbose, nothing written, and the JSON report saying so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"

namespace clitest {
namespace {

using testsupport::TempDir;

// Every regular file's modification time and inode, so that a rewrite with the same bytes
// shows too.
std::map<std::string, std::pair<int64_t, ino_t>> Stamps(const std::string& root,
                                                        const TreeSnapshot& tree) {
    // The names come from the snapshot passed in and not from a fresh listing, so two calls with
    // one snapshot compare the same set of files.
    std::map<std::string, std::pair<int64_t, ino_t>> stamps;
    for (const auto& [name, bytes] : tree) {
        struct stat st {};
        ::stat((root + "/" + name).c_str(), &st);
        // The time is folded into one count of nanoseconds, so 2 s and 5 ns become 2000000005. A
        // rewrite in place moves the time, and a replacement by rename shows in the inode.
        stamps[name] = {int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec, st.st_ino};
    }
    return stamps;
}

// Splits at newlines and drops whatever follows the last one: "a\nb\n" gives "a" and "b", while
// "a\nb" gives just "a". Empty text gives no lines, which the line counts below rely on.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The result follows the order of MixedFiles(), not that of the names passed in, and a name not
// found there adds nothing.
std::vector<MixedFile> Pick(const std::vector<std::string>& names) {
    std::vector<MixedFile> picked;
    for (const MixedFile& file : MixedFiles()) {
        if (std::find(names.begin(), names.end(), file.name) != names.end()) {
            picked.push_back(file);
        }
    }
    return picked;
}

TEST(CliCheck, FailsOnFilesToFixAndDamagedFilesAndWritesNothing) {
    const struct {
        const char* what;
        std::vector<std::string> files;
        int status;
        // ROOT stands for the temporary folder, whose path is not known until the case runs. Each
        // entry is the start of a line, so the reason that follows it can change freely.
        std::vector<std::string> listed;  // lines expected without --verbose
    } cases[] = {
        {"clean and left as designed", {"opaque.png", "rgb.png", "rgb24.bmp", "readme.txt"}, 0, {}},
        {"fixable",
         {"opaque.png", "edge.png", "EDGE.BMP", "sub/inner.png"},
         1,
         {"would fix: ROOT/EDGE.BMP (", "would fix: ROOT/edge.png (",
          "would fix: ROOT/sub/inner.png ("}},
        {"damaged", {"opaque.png", "broken.png"}, 1, {"damaged: ROOT/broken.png: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFiles(dir.Path(), Pick(c.files));
        const TreeSnapshot before = SnapshotTree(dir.Path());
        const auto stampsBefore = Stamps(dir.Path(), before);
        // All three option sets run over the same folder with no rewrite in between, so a run that
        // wrote something would also upset the runs after it.
        for (const std::vector<std::string>& extra :
             {std::vector<std::string>{}, {"--quiet"}, {"--dry-run", "-j", "1"}}) {
            std::vector<std::string> args = {"--check", "-r"};
            args.insert(args.end(), extra.begin(), extra.end());
            args.push_back(dir.Path());
            const CliRun run = RunCli(args);
            EXPECT_EQ(run.status, c.status) << run.err;
            // Each listed file on a line of its own, in the order found, then only the
            // summary (which --quiet leaves out).
            const std::vector<std::string> lines = Lines(run.err);
            // The option sets hold 0, 1 and 3 words, so the length alone picks out --quiet.
            // Another set of one word would be taken for quiet here.
            const bool quiet = extra.size() == 1;
            // Fatal on a mismatch, because the loop below indexes lines by the position in the
            // expected list.
            ASSERT_EQ(lines.size(), c.listed.size() + (quiet ? 0 : 1)) << run.err;
            for (size_t i = 0; i < c.listed.size(); ++i) {
                std::string prefix = c.listed[i];
                // Every listed prefix must contain ROOT, since replace() throws when find()
                // returns npos.
                prefix.replace(prefix.find("ROOT"), 4, dir.Path());
                // rfind with position 0 can match at the very start and nowhere else, so this asks
                // whether the line begins with the prefix.
                EXPECT_EQ(lines[i].rfind(prefix, 0), 0u) << prefix << "\n" << run.err;
            }
            if (!quiet) {
                EXPECT_NE(run.err.find("(check: nothing was written)\n"), std::string::npos)
                    << run.err;
            }
            EXPECT_TRUE(run.out.empty());
        }
        // The names and bytes are compared first, which shows files added or removed; the stamps
        // then cover the files known from before.
        EXPECT_EQ(SnapshotTree(dir.Path()), before);
        EXPECT_EQ(Stamps(dir.Path(), before), stampsBefore);
        EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
    }
}

TEST(CliCheck, PassesOnceTheTreeIsFixed) {
    TempDir dir;
    WriteFiles(dir.Path(), Pick({"edge.png", "grey16-adam7.png", "EDGE.BMP", "opaque.png"}));
    // The check has to fail here first, or the pass after the fix would prove nothing.
    EXPECT_EQ(RunCli({"--check", dir.Path()}).status, 1);
    ASSERT_EQ(RunCli({dir.Path()}).status, 0);
    const CliRun again = RunCli({"--check", dir.Path()});
    EXPECT_EQ(again.status, 0) << again.err;
    // The whole of stderr is compared, so no file may be listed, and all four files must count as
    // clean, the ones just fixed included.
    EXPECT_EQ(again.err,
              "0 fixed, 4 already clean, 0 left as designed, 0 damaged, 0 not written "
              "(check: nothing was written)\n");
}

TEST(CliCheck, TheJsonReportSaysItWasACheck) {
    TempDir dir;
    WriteFiles(dir.Path(), Pick({"edge.png", "opaque.png"}));
    const CliRun run = RunCli({"--check", "--json", dir.Path()});
    EXPECT_EQ(run.status, 1);
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["check"], true);
    // --dry-run was not given: a check reports itself as a dry run too, and counts a file it would
    // fix under "fixed".
    EXPECT_EQ(report["dry_run"], true);
    EXPECT_EQ(report["totals"]["fixed"], 1);
    EXPECT_EQ(report["totals"]["clean"], 1);
    EXPECT_FALSE(report.contains("shard"));
    // The reverse does not hold: a plain dry run must not call itself a check.
    const CliRun plain = RunCli({"--json", "--dry-run", dir.Path()});
    EXPECT_EQ(nlohmann::json::parse(plain.out)["check"], false);
}

TEST(CliCheck, AnOutputFolderOrForceIsAUsageError) {
    TempDir dir;
    WriteFiles(dir.Path(), Pick({"edge.png"}));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check", "-o", dir / "out", dir.Path()},
          {"--check", "--force", dir.Path()}}) {
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("--check"), std::string::npos) << run.err;
    }
    // Refusing the arguments must come before the output folder is made.
    EXPECT_FALSE(testsupport::PathExists(dir / "out"));
}

}  // namespace
}  // namespace clitest
