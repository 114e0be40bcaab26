// Stopping qx-alpha: SIGINT and SIGTERM let the files in hand finish and start nothing new;
// SIGKILL at any moment leaves every file either its original or its fixed form, and the next
// run removes what the killed one left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"

namespace clitest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// A batch of sprites of varied sizes, written into dir; gives name -> content.
TreeSnapshot WriteBatch(const std::string& dir, int count, uint32_t largest) {
    TreeSnapshot batch;
    for (int i = 0; i < count; ++i) {
        const uint32_t size = 16 + static_cast<uint32_t>(i * 37) % (largest - 15);
        const std::string name = "sprite" + std::to_string(1000 + i) + ".png";
        batch[name] =
            SpritePng(size, size + static_cast<uint32_t>(i % 5), static_cast<uint32_t>(i));
        WriteFileBytes(dir + "/" + name, batch[name]);
    }
    return batch;
}

// What each file must hold when fixed: the result of an undisturbed run over a copy.
TreeSnapshot FixedForms(const TreeSnapshot& originals, double* seconds = nullptr) {
    TempDir copy;
    for (const auto& [name, content] : originals) {
        WriteFileBytes(copy / name, content);
    }
    const auto start = std::chrono::steady_clock::now();
    const CliRun run = RunCli({copy.Path()});
    EXPECT_EQ(run.status, 0) << run.err;
    if (seconds) {
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return SnapshotTree(copy.Path());
}

// Names of files that hold neither their original nor their fixed form.
std::vector<std::string> FilesInNeitherForm(const std::string& dir, const TreeSnapshot& originals,
                                            const TreeSnapshot& fixed) {
    std::vector<std::string> wrong;
    for (const auto& [name, original] : originals) {
        const Bytes now = ReadFileBytes(dir + "/" + name);
        if (now != original && now != fixed.at(name)) {
            wrong.push_back(name);
        }
    }
    return wrong;
}

bool AnyFileChanged(const std::string& dir, const TreeSnapshot& originals) {
    for (const auto& [name, original] : originals) {
        if (ReadFileBytes(dir + "/" + name) != original) {
            return true;
        }
    }
    return false;
}

TEST(CliInterrupt, StopSignalsFinishTheFilesInHandAndStartNothingNew) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        TempDir dir;
        const TreeSnapshot originals = WriteBatch(dir.Path(), 150, 160);
        const TreeSnapshot fixed = FixedForms(originals);
        CliProcess process({"--json", dir.Path()});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!AnyFileChanged(dir.Path(), originals) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        process.Signal(signal);
        const CliRun run = process.Wait();
        EXPECT_EQ(run.status, 128 + signal) << run.err;
        EXPECT_NE(run.err.find("stopped by a signal"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(" fixed, "), std::string::npos) << "the summary is printed";
        EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
        EXPECT_TRUE(FilesInNeitherForm(dir.Path(), originals, fixed).empty());
        size_t untouched = 0;
        for (const auto& [name, original] : originals) {
            untouched += ReadFileBytes(dir / name) == original ? 1 : 0;
        }
        EXPECT_GT(untouched, 0u) << "the run went on to the end";
        EXPECT_LT(untouched, originals.size());
        // The report says which files were not started, and a later run finishes the job.
        EXPECT_NE(run.out.find("\"interrupted\":true"), std::string::npos);
        EXPECT_EQ(RunCli({dir.Path()}).status, 0);
        EXPECT_EQ(SnapshotTree(dir.Path()), fixed);
    }
}

// True once the process waits for an flock lock (the kernel lists waiters with "->").
bool WaitsForALock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    const std::string owner = " " + std::to_string(pid) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("-> FLOCK") != std::string::npos && line.find(owner) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// True while a signal sent to the process has not been taken by one of its threads yet.
bool SignalPending(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if ((line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0) &&
            line.find_first_not_of('0', line.find_first_not_of(" \t", 7)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(CliInterrupt, ASecondSignalEndsTheRunAtOnceLeavingEveryFileWholeAndNoTemporaryFile) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        TempDir dir;
        const TreeSnapshot originals = WriteBatch(dir.Path(), 30, 96);
        ::mkdir((dir / "links").c_str(), 0755);
        ASSERT_EQ(::link((dir / "sprite1020.png").c_str(), (dir / "links/sprite1020.png").c_str()),
                  0);
        const TreeSnapshot fixed = FixedForms(originals);
        // The hard-linked file is held by this test, so the run cannot finish it: the first
        // signal leaves the run waiting for it, the second must end it all the same.
        const int held = ::open((dir / "sprite1020.png").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        CliProcess process({"-j", "2", dir.Path()});
        while (!WaitsForALock(process.Pid())) {
            std::this_thread::yield();
        }
        process.Signal(signal);
        while (SignalPending(process.Pid())) {
            std::this_thread::yield();
        }
        process.Signal(signal);
        const CliRun run = process.Wait();
        ::close(held);
        EXPECT_EQ(run.status, 128 + signal) << run.err;
        EXPECT_NE(run.err.find("stopped at once"), std::string::npos) << run.err;
        EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
        EXPECT_TRUE(FilesInNeitherForm(dir.Path(), originals, fixed).empty());
        EXPECT_EQ(ReadFileBytes(dir / "sprite1020.png"), originals.at("sprite1020.png"));
        EXPECT_EQ(ReadFileBytes(dir / "links/sprite1020.png"), originals.at("sprite1020.png"));
    }
}

TEST(CliInterrupt, KilledAtAnyMomentEveryFileIsOriginalOrFixedAndTheNextRunCleansUp) {
#ifdef QX_SANITIZED
    // What this checks is the order of the safe writer's steps on disk, which a sanitizer does
    // not see into; its hundred restarts cost minutes there and run in the optimised build.
    GTEST_SKIP() << "runs in the optimised build";
#endif
    TempDir dir, state;
    // A journal of this test's own: runs of other tests side by side replay theirs.
    ASSERT_EQ(::setenv("XDG_STATE_HOME", state.Path().c_str(), 1), 0);
    TreeSnapshot originals = WriteBatch(dir.Path(), 240, 72);
    // Files with a second hard link are rewritten through their own inode, the one case where a
    // file is written in place: kill moments must land there too.
    for (const char* name : {"sprite1003.png", "sprite1100.png", "sprite1201.png"}) {
        ::mkdir((dir / "links").c_str(), 0755);
        ASSERT_EQ(::link((dir / name).c_str(), (dir / (std::string("links/") + name)).c_str()), 0);
    }
    double seconds = 0;
    const TreeSnapshot fixed = FixedForms(originals, &seconds);
    std::mt19937 random(20261215);
    std::uniform_real_distribution<double> moment(0.0, seconds * 1.1);
    constexpr int kKills = 100;
    for (int kill = 0; kill < kKills; ++kill) {
        if (kill % 10 == 0) {
            // Back to the originals, through the files' own inodes, so the kills keep landing
            // among files being written rather than among files already clean.
            for (const auto& [name, content] : originals) {
                WriteFileBytes(dir / name, content);
            }
        }
        CliProcess process({dir.Path()});
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
        process.Signal(SIGKILL);
        process.Wait();
        // A file rewritten in place may be cut short at the kill; its copy of the original lies
        // beside it, and the next run puts it back. Every other file is whole, old or new.
        std::vector<std::string> wrong = FilesInNeitherForm(dir.Path(), originals, fixed);
        std::erase_if(wrong, [&](const std::string& name) {
            return ::access((dir / (std::string("links/") + name)).c_str(), F_OK) == 0;
        });
        ASSERT_TRUE(wrong.empty()) << "after kill " << kill << ": " << wrong.front();
    }
    // A hard-linked file left torn is put back through its other name too: a run over the
    // other folder alone gives it back whole, and fixed.
    const CliRun links = RunCli({dir / "links"});
    EXPECT_EQ(links.status, 0) << links.err;
    for (const char* name : {"sprite1003.png", "sprite1100.png", "sprite1201.png"}) {
        EXPECT_EQ(ReadFileBytes(dir / (std::string("links/") + name)), fixed.at(name)) << name;
    }
    const CliRun last = RunCli({dir.Path()});
    EXPECT_EQ(last.status, 0) << last.err;
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
    for (const auto& [name, content] : fixed) {
        EXPECT_EQ(ReadFileBytes(dir / name), content) << name;
    }
    for (const char* name : {"sprite1003.png", "sprite1100.png", "sprite1201.png"}) {
        struct stat a {
        }, b{};
        ASSERT_EQ(::stat((dir / name).c_str(), &a), 0);
        ASSERT_EQ(::stat((dir / (std::string("links/") + name)).c_str(), &b), 0);
        EXPECT_EQ(a.st_ino, b.st_ino) << name << " is still one file under both names";
    }
}

}  // namespace
}  // namespace clitest
