// What users of PNG optimisers type by habit: -o with a level, which here would name an output
// folder, and files named without an extension, which are taken by their signature.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"

namespace clitest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

void WriteAt(const std::string& path, const Bytes& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, content);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(CliOptimiserHabits, AnOutputFolderThatReadsAsALevelIsAUsageError) {
    const struct {
        std::vector<std::string> args;  // before the PATH
        int status;
        const char* made;  // the output folder made, relative to the run's folder
    } cases[] = {
        {{"-o2"}, 2, nullptr},
        {{"-o", "0"}, 2, nullptr},
        {{"-o", "9"}, 2, nullptr},
        {{"-o", "max"}, 2, nullptr},
        {{"-o", "12"}, 2, nullptr},
        {{"--output-dir=3"}, 2, nullptr},
        {{"--output-dir", "7"}, 2, nullptr},
        {{"-o", "./2"}, 0, "2"},
        {{"-o", "2x"}, 0, "2x"},
        {{"-o", "maximum"}, 0, "maximum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        TempDir dir;
        WriteAt(dir / "icons/a.png", SpritePng(6, 6, 2));
        CliLaunch launch;
        launch.cwd = dir.Path();
        std::vector<std::string> args = c.args;
        args.push_back("-r");
        args.push_back("icons");
        const CliRun run = RunCli(args, launch);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.made) {
            EXPECT_TRUE(Exists(dir / c.made + "/a.png")) << run.err;
        } else {
            EXPECT_EQ(run.err.rfind("qx-alpha: -o takes a folder; for an optimisation level use "
                                    "-O 2\n",
                                    0),
                      0u)
                << run.err;
            // Nothing made, nothing fixed.
            const auto entries = std::distance(std::filesystem::directory_iterator(dir.Path()),
                                               std::filesystem::directory_iterator());
            EXPECT_EQ(entries, 1);
            EXPECT_EQ(ReadFileBytes(dir / "icons/a.png"), SpritePng(6, 6, 2));
        }
    }
}

TEST(CliOptimiserHabits, AFileNamedWithoutAnImageExtensionIsTakenByItsSignature) {
    TempDir dir;
    const Bytes png = SpritePng(7, 6, 4);
    Bytes bmp;
    for (const MixedFile& file : MixedFiles()) {
        if (file.name == "EDGE.BMP") {
            bmp = file.content;
        }
    }
    const Bytes text = {'h', 'e', 'r', 'o'};
    const struct {
        const char* name;
        Bytes content;
        const char* outcome;
    } cases[] = {
        {"hero", png, "fixed"},  {"hero.dat", png, "fixed"},          {"sprite", bmp, "fixed"},
        {"notes", text, "left"}, {"short", Bytes{0x89, 'P'}, "left"},  // too short for a signature
    };
    std::vector<std::string> args = {"--json"};
    for (const auto& c : cases) {
        WriteFileBytes(dir / c.name, c.content);
        args.push_back(dir / c.name);
    }
    // A folder search still goes by the extension.
    WriteAt(dir / "folder/hidden-png", png);
    WriteFileBytes(dir / "folder/named.png", png);
    args.push_back(dir / "folder");
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    const nlohmann::json& files = report["files"];
    ASSERT_EQ(files.size(), std::size(cases) + 1) << run.out;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(files[i]["outcome"], cases[i].outcome) << files[i].dump();
    }
    EXPECT_EQ(files[std::size(cases)]["path"], dir / "folder/named.png");
    EXPECT_EQ(ReadFileBytes(dir / "folder/hidden-png"), png);
    // What was fixed is the format it was, under its own name.
    EXPECT_EQ(ReadFileBytes(dir / "hero"), ReadFileBytes(dir / "hero.dat"));
    EXPECT_EQ(ReadFileBytes(dir / "hero").at(1), 'P');
    EXPECT_EQ(ReadFileBytes(dir / "sprite").at(0), 'B');

    // Copied into an output tree when clean, like any image.
    const CliRun again = RunCli({"-o", dir / "out", dir / "hero", dir / "notes"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadFileBytes(dir / "out/hero"), ReadFileBytes(dir / "hero"));
    EXPECT_FALSE(Exists(dir / "out/notes"));
}

}  // namespace
}  // namespace clitest
