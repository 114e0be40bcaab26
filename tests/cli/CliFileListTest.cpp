// --files-from: lists as build systems write them, newline- or NUL-separated, from a file or
// standard input, with names that hold spaces, newlines and bytes that are not UTF-8; entries
// in list order after the command line's PATHs; a listed path that names nothing reported.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "app/cli/JsonReport.h"
#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"

namespace clitest {
namespace {

using testsupport::TempDir;
using testsupport::WriteFileBytes;

void WriteText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

// Each reported path's exact bytes (base64, so names that are not UTF-8 compare too), in
// report order.
std::vector<std::string> ReportedPaths(const std::string& json) {
    std::vector<std::string> paths;
    const nlohmann::json report = nlohmann::json::parse(json);
    for (const nlohmann::json& entry : report["files"]) {
        paths.push_back(entry.contains("path_base64") ? entry["path_base64"].get<std::string>()
                                                      : Base64(entry["path"]));
    }
    return paths;
}

std::vector<std::string> Encoded(const std::vector<std::string>& paths) {
    std::vector<std::string> encoded;
    for (const std::string& path : paths) {
        encoded.push_back(Base64(path));
    }
    return encoded;
}

TEST(CliFileList, OddNamesInEitherSeparatorFromAFileOrStandardInput) {
    TempDir dir;
    // Relative entries, as git and find give them; a name starting with a dash is still a
    // file, not an option.
    std::vector<std::string> names = {"with space.png", "tab\there.png", "caf\xE9.png",
                                      "-dash.png",      "art",           "last.PNG"};
    uint32_t seed = 1;
    for (const std::string& name : names) {
        if (name != "art") {
            WriteFileBytes(dir / name, SpritePng(5, 5, seed++));
        }
    }
    ::mkdir((dir / "art").c_str(), 0755);
    WriteFileBytes(dir / "art/in-folder.png", SpritePng(5, 5, seed++));
    WriteFileBytes(dir / "new\nline.png", SpritePng(5, 5, seed++));
    std::vector<std::string> expected = names;
    expected[4] = "art/in-folder.png";  // a folder entry is searched

    for (bool null : {false, true}) {
        for (bool standardInput : {false, true}) {
            SCOPED_TRACE(std::string(null ? "NUL" : "newline") +
                         (standardInput ? ", standard input" : ", a file"));
            std::vector<std::string> listed = names;
            std::vector<std::string> want = expected;
            if (null) {  // only a NUL-separated list can name a file with a newline
                listed.insert(listed.begin() + 2, "new\nline.png");
                want.insert(want.begin() + 2, "new\nline.png");
            }
            const char separator = null ? '\0' : '\n';
            // Empty entries are skipped; the last entry needs no separator.
            std::string text(1, separator);
            for (const std::string& name : listed) {
                text += name + separator + (name == "art" ? std::string(1, separator) : "");
            }
            text.pop_back();
            TempDir lists;
            WriteText(lists / "list", text);
            CliLaunch launch;
            launch.cwd = dir.Path();
            std::vector<std::string> args = {"--dry-run", "--json", "--files-from"};
            args.push_back(standardInput ? "-" : lists / "list");
            if (standardInput) {
                launch.input = lists / "list";
            }
            if (null) {
                args.push_back(standardInput ? "-0" : "--null");
            }
            const CliRun run = RunCli(args, launch);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(ReportedPaths(run.out), Encoded(want)) << run.out;
        }
    }
}

TEST(CliFileList, CommandLinePathsComeFirstThenTheListInItsOrder) {
    TempDir dir;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        WriteFileBytes(dir / name, SpritePng(4, 4, 7));
    }
    WriteText(dir / "list", "c.png\nb.png\nc.png\n");
    CliLaunch launch;
    launch.cwd = dir.Path();
    const CliRun run =
        RunCli({"--dry-run", "--json", "a.png", "--files-from", "list", "b.png"}, launch);
    EXPECT_EQ(run.status, 0) << run.err;
    // Each file once, where it first came.
    EXPECT_EQ(ReportedPaths(run.out), Encoded({"a.png", "b.png", "c.png"}));
}

TEST(CliFileList, AListedPathThatNamesNothingIsNotWrittenWhateverItsName) {
    TempDir dir;
    WriteFileBytes(dir / "here.png", SpritePng(6, 6, 2));
    WriteText(dir / "notes.txt", "not a picture");
    const struct {
        const char* entry;
        const char* outcome;
    } cases[] = {
        {"gone.png", "not_written"},
        {"gone.txt", "not_written"},  // not "left as designed": it is not there to be left
        {"gone", "not_written"},
        {"here.png", "fixed"},
        {"notes.txt", "left"},  // there, and no picture
    };
    std::string list;
    for (const auto& c : cases) {
        list += dir / c.entry + "\n";
    }
    WriteText(dir / "list", list);
    const CliRun run = RunCli({"--json", "--files-from", dir / "list"});
    EXPECT_EQ(run.status, 1) << run.err;
    const nlohmann::json files = nlohmann::json::parse(run.out)["files"];
    ASSERT_EQ(files.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].entry);
        EXPECT_EQ(files[i]["outcome"], cases[i].outcome);
        if (files[i]["outcome"] == "not_written") {
            EXPECT_EQ(files[i]["reason"], "no such file");
            EXPECT_NE(run.err.find("not written: " + dir / cases[i].entry + ": no such file\n"),
                      std::string::npos)
                << run.err;
        }
    }
}

TEST(CliFileList, AnEmptyListIsARunOverNothingThatSaysSo) {
    TempDir dir;
    WriteText(dir / "empty", "\n\n");
    const CliRun run = RunCli({"--files-from", dir / "empty"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "0 fixed, 0 already clean, 0 left as designed, 0 damaged, 0 not written\n"
              "qx-alpha: no PNG or BMP files found in the PATHs given\n");
}

TEST(CliFileList, AListThatCannotBeReadOrANullWithoutAListIsAUsageError) {
    TempDir dir;
    WriteFileBytes(dir / "a.png", SpritePng(4, 4, 1));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--files-from", dir / "missing-list"},
          {"--files-from", dir.Path()},  // a folder is not a list
          {"--null", dir / "a.png"}}) {
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 2) << run.err;
    }
}

}  // namespace
}  // namespace clitest
