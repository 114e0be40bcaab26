// Two writers over one folder: a second process (qx_safe_write_peer) writes a file, plain or
// hard-linked, and is held before each step of its write in turn, while this process cleans up
// the folder or writes the same inode. The peer's steps are driven through its fault hook and
// pipes, not by timing. Nothing live may be removed, no file may end mixed, and both sides
// must say what really happened; a leftover whose writer is gone is still cleaned up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <future>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "durable/SafeFileWriter.h"
#include "durable/SafeWriteLeftovers.h"
#include "durable/SafeWriteNames.h"
#include "support/PeerProcess.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

const Bytes kOriginal(3000, 'o');
const Bytes kNew(5000, 'n');
const Bytes kOther(4000, 'x');

// The safe writer's peer (tests/peer), stepped through its write.
class Peer {
public:
    explicit Peer(const std::vector<std::string>& args) : process_(QX_SAFE_WRITE_PEER, args) {}

    // The next line the peer prints; empty at its end.
    std::string Line() { return process_.Line(); }
    void GoOn() { ASSERT_TRUE(process_.Send('g')); }
    // Its last line, once it has ended by itself.
    std::string Finish() {
        std::string last, line;
        while (!(line = Line()).empty()) {
            last = line;
        }
        const int status = process_.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return last;
    }
    void Kill() { process_.Kill(); }

private:
    testsupport::PeerProcess process_;
};

struct Layout {
    const char* name;
    bool hardLinked;
};

void PrintTo(const Layout& layout, std::ostream* os) {
    *os << layout.name;
}

class SideBySide : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        WriteFileBytes(dir_ / "a.png", kOriginal);
        if (GetParam().hardLinked) {
            ASSERT_EQ(::link((dir_ / "a.png").c_str(), (dir_ / "b.png").c_str()), 0);
        }
        WriteFileBytes(content_ / "new", kNew);
    }

    Peer StartWriter(int hold) {
        return Peer({"write", dir_ / "a.png", content_ / "new", std::to_string(hold)});
    }

    // Every name of the file holds one whole content, the same through each link.
    void ExpectWhole(const std::vector<Bytes>& allowed) {
        const Bytes a = ReadFileBytes(dir_ / "a.png");
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), a), allowed.end()) << "a mixed file";
        if (GetParam().hardLinked) {
            EXPECT_EQ(ReadFileBytes(dir_ / "b.png"), a);
        }
    }

    std::vector<std::string> Names() const {
        return GetParam().hardLinked ? std::vector<std::string>{"a.png", "b.png"}
                                     : std::vector<std::string>{"a.png"};
    }

    TempDir dir_;
    TempDir content_;
};

// Hook calls of one write: five for a write by rename, six for a rewrite in place.
int StepsOf(bool hardLinked) {
    return hardLinked ? 6 : 5;
}

TEST_P(SideBySide, ACleanUpBesideAWriterHeldAtEachStepTouchesNothingOfIt) {
    for (int hold = 1; hold <= StepsOf(GetParam().hardLinked); ++hold) {
        SCOPED_TRACE("held at step " + std::to_string(hold));
        WriteFileBytes(dir_ / "a.png", kOriginal);
        Peer writer = StartWriter(hold);
        ASSERT_EQ(writer.Line().rfind("at ", 0), 0u);
        const LeftoverCleanup cleanup = CleanSafeWriteLeftovers(dir_.Path());
        EXPECT_TRUE(cleanup.Removed.empty());
        EXPECT_TRUE(cleanup.Restored.empty());
        EXPECT_TRUE(cleanup.Kept.empty());
        ExpectWhole({kOriginal, kNew});
        writer.GoOn();
        EXPECT_EQ(writer.Finish(), "written");
        ExpectWhole({kNew});
        EXPECT_EQ(ListFolder(dir_.Path()), Names()) << "the writer removed its own files";
    }
}

TEST_P(SideBySide, ALeftoverOfAWriterKilledAtEachStepIsStillCleanedUp) {
    for (int hold = 1; hold <= StepsOf(GetParam().hardLinked); ++hold) {
        SCOPED_TRACE("killed at step " + std::to_string(hold));
        WriteFileBytes(dir_ / "a.png", kOriginal);
        Peer writer = StartWriter(hold);
        ASSERT_EQ(writer.Line().rfind("at ", 0), 0u);
        writer.Kill();
        const LeftoverCleanup cleanup = CleanSafeWriteLeftovers(dir_.Path());
        EXPECT_TRUE(cleanup.Kept.empty());
        ExpectWhole({kOriginal, kNew});
        EXPECT_EQ(ListFolder(dir_.Path()), Names());
    }
}

TEST_P(SideBySide, ACleanUpInAnotherProcessLeavesTheLiveWriteAlone) {
    // The steps at which the writer has a temporary or backup file of its own.
    for (int hold = 2; hold <= StepsOf(GetParam().hardLinked); ++hold) {
        SCOPED_TRACE("held at step " + std::to_string(hold));
        WriteFileBytes(dir_ / "a.png", kOriginal);
        Peer writer = StartWriter(hold);
        ASSERT_EQ(writer.Line().rfind("at ", 0), 0u);
        const size_t entries = ListFolder(dir_.Path()).size();
        EXPECT_GT(entries, Names().size()) << "the writer has a file of its own here";
        Peer cleaner({"clean", dir_.Path()});
        EXPECT_EQ(cleaner.Finish(), "removed 0 restored 0 kept 0");
        EXPECT_EQ(ListFolder(dir_.Path()).size(), entries);
        writer.GoOn();
        EXPECT_EQ(writer.Finish(), "written");
        ExpectWhole({kNew});
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SideBySide,
                         ::testing::Values(Layout{"Plain", false}, Layout{"HardLinked", true}),
                         [](const auto& test) { return std::string(test.param.name); });

// True once some thread of this process waits for an flock lock (the kernel lists waiters
// with "->" in /proc/locks).
bool ThisProcessWaitsForALock() {
    std::ifstream locks("/proc/locks");
    const std::string pid = " " + std::to_string(::getpid()) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("-> FLOCK") != std::string::npos && line.find(pid) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void AwaitLockWait() {
    for (int i = 0; i < 100000 && !ThisProcessWaitsForALock(); ++i) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(ThisProcessWaitsForALock());
}

class OneInode : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFileBytes(dir_ / "a.png", kOriginal);
        ASSERT_EQ(::link((dir_ / "a.png").c_str(), (dir_ / "b.png").c_str()), 0);
        WriteFileBytes(content_ / "new", kNew);
    }
    TempDir dir_;
    TempDir content_;
};

TEST_F(OneInode, ASecondWriterWaitsForTheFirstToFinishTheInode) {
    // Held just before it writes into the file itself (step 5).
    Peer writer({"write", dir_ / "a.png", content_ / "new", "5"});
    ASSERT_EQ(writer.Line(), "at Write");
    auto second = std::async(std::launch::async, [&] {
        return ReplaceFileContents(dir_ / "b.png", kOther.data(), kOther.size());
    });
    AwaitLockWait();
    writer.GoOn();
    EXPECT_EQ(writer.Finish(), "written");
    EXPECT_TRUE(second.get());
    EXPECT_EQ(ReadFileBytes(dir_ / "a.png"), kOther);
    EXPECT_EQ(ReadFileBytes(dir_ / "b.png"), kOther);
    EXPECT_EQ(ListFolder(dir_.Path()), (std::vector<std::string>{"a.png", "b.png"}));
}

TEST_F(OneInode, ARestoreFromAnAbandonedCopyWaitsForTheLiveRewrite) {
    // An earlier writer died leaving its copy of the original; a live one is rewriting the file.
    WriteFileBytes(dir_ / SafeWriteTempName("a.png", "Dead00"), kOriginal);
    Peer writer({"write", dir_ / "a.png", content_ / "new", "5"});
    ASSERT_EQ(writer.Line(), "at Write");
    auto cleanup =
        std::async(std::launch::async, [&] { return CleanSafeWriteLeftovers(dir_.Path()); });
    AwaitLockWait();
    writer.GoOn();
    EXPECT_EQ(writer.Finish(), "written");
    const LeftoverCleanup done = cleanup.get();
    EXPECT_EQ(done.Restored, std::vector<std::string>{"a.png"});
    EXPECT_EQ(ReadFileBytes(dir_ / "a.png"), kOriginal) << "restored whole, after the rewrite";
    EXPECT_EQ(ReadFileBytes(dir_ / "b.png"), kOriginal);
    EXPECT_EQ(ListFolder(dir_.Path()), (std::vector<std::string>{"a.png", "b.png"}));
}

}  // namespace
