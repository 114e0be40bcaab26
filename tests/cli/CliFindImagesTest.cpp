// Which files a run finds, and a run that finds none: sub-folders with a full stop in their
// name are entered with -r, hidden ones are not; a run over PATHs that hold no image says so,
// and a check that checked nothing fails with status 2; a NUL-separated list read by lines is
// refused rather than taken for one long name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"

namespace clitest {
namespace {

using testsupport::TempDir;
using testsupport::WriteFileBytes;

void WriteAt(const std::string& path, const Bytes& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, content);
}

void WriteText(const std::string& path, const std::string& text) {
    WriteAt(path, Bytes(text.begin(), text.end()));
}

std::vector<std::string> ReportedBelow(const std::string& json, const std::string& root) {
    std::vector<std::string> paths;
    const nlohmann::json report = nlohmann::json::parse(json);
    for (const nlohmann::json& entry : report["files"]) {
        paths.push_back(entry["path"].get<std::string>().substr(root.size() + 1));
    }
    return paths;
}

TEST(CliFindImages, RecursiveEntersDottedFoldersAndPassesOverHiddenOnes) {
    TempDir dir;
    for (const char* name : {"plain/a.png", "ui.v2/b.png", "1.0/c.png", "assets.old/deep/d.png",
                             ".git/e.png", ".cache/x/f.png", ".hidden.png", "top.png"}) {
        WriteAt(dir / name, SpritePng(4, 4, 1));
    }
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string root;  // what the reported paths are below
        std::vector<std::string> found;
    } cases[] = {
        {"-r",
         {"-r"},
         "",
         {"1.0/c.png", "assets.old/deep/d.png", "plain/a.png", "top.png", "ui.v2/b.png"}},
        {"no -r: the folder itself only", {}, "", {"top.png"}},
        // A folder named on the command line is searched whatever its name.
        {"a hidden folder named", {"-r"}, ".cache", {"x/f.png"}},
        {"a dotted folder named without -r", {}, "ui.v2", {"b.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = c.root.empty() ? dir.Path() : dir / c.root;
        std::vector<std::string> args = {"--dry-run", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(root);
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReportedBelow(run.out, root), c.found) << run.out;
    }
}

TEST(CliFindImages, PathsWithoutImagesSayItAndFailACheck) {
    TempDir dir;
    // Images only below the top: a run without -r finds none.
    WriteAt(dir / "nested/sub/hero.png", SpritePng(5, 5, 2));
    WriteText(dir / "nested/readme.txt", "hi");
    WriteText(dir / "bare/notes.txt", "hi");
    WriteText(dir / "bare/docs.v1/more.txt", "hi");
    WriteAt(dir / "one/only.png", SpritePng(5, 5, 3));
    const std::string hint = "; sub-folders are searched with -r";
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;           // -1: 0 or 1, whichever shard the image falls in, never 2
        std::string message;  // the last line on standard error; empty: no such line
    } cases[] = {
        {"check, images only in sub-folders, no -r",
         {"--check", dir / "nested"},
         2,
         "qx-alpha: no PNG or BMP files found in " + dir / "nested" + hint},
        {"check with -r finds them", {"--check", "-r", dir / "nested"}, 1, ""},
        {"check -r over a tree without images",
         {"--check", "-r", dir / "bare"},
         2,
         "qx-alpha: no PNG or BMP files found in " + dir / "bare"},
        {"quiet check still says why it failed",
         {"--check", "-q", dir / "nested"},
         2,
         "qx-alpha: no PNG or BMP files found in " + dir / "nested" + hint},
        {"a run that is no check says it, and passes",
         {dir / "nested"},
         0,
         "qx-alpha: no PNG or BMP files found in " + dir / "nested" + hint},
        {"a file that is no image, named",
         {"--check", dir / "bare/notes.txt"},
         2,
         "qx-alpha: no PNG or BMP files found in " + dir / "bare/notes.txt"},
        {"several PATHs",
         {"--check", dir / "bare", dir / "nested"},
         2,
         "qx-alpha: no PNG or BMP files found in the PATHs given" + hint},
        // One shard may hold none of the images; the PATHs still do.
        {"shard 1/2", {"--check", "--shard", "1/2", dir / "one"}, -1, ""},
        {"shard 2/2", {"--check", "--shard", "2/2", dir / "one"}, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun run = RunCli(c.args);
        EXPECT_TRUE(c.status < 0 ? run.status == 0 || run.status == 1 : run.status == c.status)
            << run.status << "\n"
            << run.err;
        const size_t found = run.err.find("no PNG or BMP files found");
        if (c.message.empty()) {
            EXPECT_EQ(found, std::string::npos) << run.err;
        } else {
            EXPECT_TRUE(run.err.size() >= c.message.size() + 1 &&
                        run.err.compare(run.err.size() - c.message.size() - 1, std::string::npos,
                                        c.message + "\n") == 0)
                << run.err;
        }
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

TEST(CliFindImages, ANulSeparatedListReadByLinesIsAUsageError) {
    TempDir dir;
    WriteAt(dir / "a.png", SpritePng(6, 6, 2));
    WriteAt(dir / "b.png", SpritePng(6, 6, 3));
    const std::string nulList = std::string("a.png\0b.png\0", 12);
    WriteText(dir / "nul-list", nulList);
    WriteText(dir / "lines", "a.png\nb.png\n");
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool fromStandardInput;
        int status;
        const char* err;  // what standard error starts with
    } cases[] = {
        {"a file, no -0",
         {"--check", "--files-from", "nul-list"},
         false,
         2,
         "qx-alpha: the list holds NUL bytes: add -0\n"},
        {"standard input, no -0",
         {"--check", "--files-from", "-"},
         true,
         2,
         "qx-alpha: the list holds NUL bytes: add -0\n"},
        {"with -0", {"--check", "-0", "--files-from", "-"}, true, 1, "would fix: a.png"},
        {"a newline list", {"--check", "--files-from", "lines"}, false, 1, "would fix: a.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CliLaunch launch;
        launch.cwd = dir.Path();
        if (c.fromStandardInput) {
            launch.input = dir / "nul-list";
        }
        const CliRun run = RunCli(c.args, launch);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    }
}

}  // namespace
}  // namespace clitest
