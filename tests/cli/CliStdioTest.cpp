// One image through a pipe: "-" reads it from standard input and --stdout from one named file;
// standard output then holds exactly what a run on the file would leave in it, and nothing
// else, while the report goes to standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"

namespace clitest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

Bytes MixedContent(const std::string& name) {
    for (const MixedFile& file : MixedFiles()) {
        if (file.name == name) {
            return file.content;
        }
    }
    ADD_FAILURE() << "no mixed file " << name;
    return {};
}

std::string AsText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(CliStdio, StandardOutputHoldsWhatARunOnTheFileLeavesInIt) {
    const struct {
        const char* name;  // a file of MixedFiles
        int status;
        bool written;  // false: nothing on standard output
        const char* summary;
    } cases[] = {
        {"edge.png", 0, true, "1 fixed, 0 already clean"},
        {"grey16-adam7.png", 0, true, "1 fixed, 0 already clean"},
        {"opaque.png", 0, true, "0 fixed, 1 already clean"},
        {"rgb.png", 0, true, "0 fixed, 0 already clean, 1 left as designed"},
        {"EDGE.BMP", 0, true, "1 fixed, 0 already clean"},
        {"rgb24.bmp", 0, true, "0 fixed, 0 already clean, 1 left as designed"},
        {"broken.png", 1, false, "0 fixed, 0 already clean, 0 left as designed, 1 damaged"},
    };
    for (const auto& c : cases) {
        for (const char* how : {"-", "--stdout"}) {
            for (const std::vector<std::string>& extra :
                 {std::vector<std::string>{}, {"-O", "0", "--zlib"}, {"--edges", "mip"}}) {
                SCOPED_TRACE(std::string(c.name) + " " + how + " " +
                             (extra.empty() ? "" : extra[0] + " " + extra[1]));
                TempDir dir;
                const Bytes source = MixedContent(c.name);
                // What a run over the file leaves in it is the reference.
                WriteFileBytes(dir / c.name, source);
                std::vector<std::string> fileArgs = extra;
                fileArgs.push_back(dir / c.name);
                const CliRun fileRun = RunCli(fileArgs);
                ASSERT_EQ(fileRun.status, c.status) << fileRun.err;

                WriteFileBytes(dir / "input", source);
                CliLaunch launch;
                std::vector<std::string> args = extra;
                if (std::string(how) == "-") {
                    launch.input = dir / "input";
                    args.push_back("-");
                } else {
                    args.push_back("--stdout");
                    args.push_back(dir / "input");
                }
                const CliRun run = RunCli(args, launch);
                EXPECT_EQ(run.status, c.status) << run.err;
                const std::string expected = c.written ? AsText(ReadFileBytes(dir / c.name)) : "";
                EXPECT_TRUE(run.out == expected)
                    << run.out.size() << " bytes, not " << expected.size();
                EXPECT_NE(run.err.find(c.summary), std::string::npos) << run.err;
                // The named file is read, never written.
                EXPECT_EQ(ReadFileBytes(dir / "input"), source);
            }
        }
    }
}

TEST(CliStdio, ADryRunOrACheckWritesNothingAndTheStatusStillSays) {
    TempDir dir;
    WriteFileBytes(dir / "edge.png", MixedContent("edge.png"));
    for (const char* mode : {"--dry-run", "--check"}) {
        SCOPED_TRACE(mode);
        CliLaunch launch;
        launch.input = dir / "edge.png";
        const bool check = std::string(mode) == "--check";
        const CliRun run = RunCli({mode, check ? "-q" : "-v", "-"}, launch);
        EXPECT_EQ(run.status, check ? 1 : 0) << run.err;
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find("would fix: standard input ("), std::string::npos) << run.err;
    }
}

// True once the process has ended (a zombie, not yet waited for) within the time.
bool EndsWithin(pid_t pid, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Stopped while it waits for the rest of the image: it ends at once with the signal's status,
// writes nothing and leaves nothing in the temporary folder.
TEST(CliStdio, AStopSignalEndsItAtOnceAndLeavesNoTemporaryFiles) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir dir, temporary;
        ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
        CliLaunch launch;
        launch.input = dir / "pipe";
        launch.environment = {"TMPDIR=" + temporary.Path()};
        CliProcess process({"-"}, launch);
        // The child's standard input opens once this end does.
        const int writer = ::open((dir / "pipe").c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        const Bytes png = SpritePng(8, 8, 2);
        ASSERT_EQ(::write(writer, png.data(), png.size() / 2),
                  static_cast<ssize_t>(png.size() / 2));
        // Its copy of standard input is made once the signals are caught.
        bool reading = false;
        for (int i = 0; i < 500 && !reading; ++i) {
            for (const auto& entry :
                 std::filesystem::recursive_directory_iterator(temporary.Path())) {
                reading = reading || entry.path().filename() == "input";
            }
            if (!reading) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ASSERT_TRUE(reading);
        process.Signal(signal);
        // A run that went on waiting would hang the test: it gets five seconds.
        if (!EndsWithin(process.Pid(), 5000)) {
            ADD_FAILURE() << "still running after the signal";
            process.Signal(SIGKILL);
        }
        const CliRun run = process.Wait();
        ::close(writer);
        EXPECT_EQ(run.status, 128 + signal) << run.err;
        EXPECT_TRUE(run.out.empty());
        EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
    }
}

TEST(CliStdio, WhatCannotGoThroughOnePipeIsAUsageError) {
    TempDir dir;
    WriteFileBytes(dir / "a.png", SpritePng(5, 5, 2));
    WriteFileBytes(dir / "b.png", SpritePng(5, 5, 3));
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"-", dir / "a.png"}, "- (standard input) takes exactly one image, and no other PATH"},
        {{"--stdout", dir / "a.png", dir / "b.png"}, "--stdout takes exactly one image"},
        {{"--stdout", dir.Path()}, "--stdout takes one file, not a folder"},
        {{"--json", "-"}, "- (standard input) writes the image to standard output: no --json"},
        {{"-o", dir / "out", "--stdout", dir / "a.png"}, "no --output-dir"},
        {{"--files-from", dir / "list", "-"}, "takes exactly one image"},
    };
    WriteFileBytes(dir / "list", Bytes{'a', '\n'});
    for (const auto& c : cases) {
        CliLaunch launch;
        launch.input = dir / "a.png";
        const CliRun run = RunCli(c.args, launch);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

}  // namespace
}  // namespace clitest
