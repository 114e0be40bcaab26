// A hard-linked file is rewritten through its own inode, with the copy of its original in one
// of its folders. A writer killed at any step of that rewrite (a second process, held at the
// step through the safe writer's fault hook and a pipe, then killed with SIGKILL; from the
// first write into the file on, the file is left torn, half new, half old, as a write cut
// short leaves it) must not leave the file torn for a run that only meets it through its
// other name, in another folder: that run puts it back and fixes it whole. A torn file met
// while its writer is still at work, or in a dry run, is never reported just "damaged".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"
#include "support/PeerProcess.h"

namespace clitest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// The safe writer's peer (tests/peer), held at one step of its write.
class HeldWriter {
public:
    HeldWriter(const std::string& path, const std::string& content, int hold)
        : process_(QX_SAFE_WRITE_PEER, {"write", path, content, std::to_string(hold)}) {}
    // The step it is held at ("at Write"), once it is there.
    std::string AwaitHeld() { return process_.Line(); }
    void Kill() { process_.Kill(); }

private:
    testsupport::PeerProcess process_;
};

// The hook calls of a rewrite in place: the copy's CreateTemp, Write, FlushFile and
// FlushFolder, then the file's own Write and FlushFile.
constexpr int kInPlaceSteps = 6;
constexpr int kFirstWriteIntoTheFile = 5;

// Cut short with the first half of the new content over the old, as a killed write leaves it.
void Tear(const std::string& path, const Bytes& content) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, content.data(), content.size() / 2, 0),
              static_cast<ssize_t>(content.size() / 2));
    ::close(fd);
}

TEST(CliTornLink, KilledAtEveryStepOfARewriteInPlaceTheOtherNamesFolderGetsTheFileBackWhole) {
    TempDir dir, other, scratch, state;
    // A journal of this test's own: runs of other tests side by side replay theirs.
    ASSERT_EQ(::setenv("XDG_STATE_HOME", state.Path().c_str(), 1), 0);
    const Bytes original = SpritePng(120, 90, 7);
    // What a run makes of it: the content the killed writer was putting in.
    WriteFileBytes(scratch / "a.png", original);
    ASSERT_EQ(RunCli({scratch / "a.png"}).status, 0);
    const Bytes fixed = ReadFileBytes(scratch / "a.png");
    ASSERT_NE(fixed, original);
    for (int hold = 1; hold <= kInPlaceSteps; ++hold) {
        SCOPED_TRACE("killed at step " + std::to_string(hold));
        ::unlink((dir / "a.png").c_str());
        ::unlink((other / "a.png").c_str());
        for (const std::string& name : TemporaryFiles(dir.Path())) {
            ::unlink(name.c_str());
        }
        WriteFileBytes(dir / "a.png", original);
        ASSERT_EQ(::link((dir / "a.png").c_str(), (other / "a.png").c_str()), 0);
        {
            HeldWriter writer(dir / "a.png", scratch / "a.png", hold);
            ASSERT_EQ(writer.AwaitHeld().rfind("at ", 0), 0u);
            if (hold >= kFirstWriteIntoTheFile) {
                Tear(dir / "a.png", fixed);
                ASSERT_NE(ReadFileBytes(other / "a.png"), original);
            }
            writer.Kill();
        }
        const CliRun run = RunCli({"-v", other.Path()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("damaged: "), std::string::npos) << run.err;
        EXPECT_EQ(ReadFileBytes(other / "a.png"), fixed);
        EXPECT_EQ(ReadFileBytes(dir / "a.png"), fixed) << "one file under both names";
        if (hold >= kFirstWriteIntoTheFile) {
            EXPECT_NE(run.err.find("restored from an interrupted run"), std::string::npos)
                << run.err;
            EXPECT_TRUE(TemporaryFiles(dir.Path()).empty()) << "its copy went with the replay";
        }
    }
}

TEST(CliTornLink, ATornFileIsNeverReportedJustDamaged) {
    TempDir dir, other, scratch, state;
    ASSERT_EQ(::setenv("XDG_STATE_HOME", state.Path().c_str(), 1), 0);
    const Bytes original = SpritePng(120, 90, 7);
    WriteFileBytes(scratch / "a.png", original);
    ASSERT_EQ(RunCli({scratch / "a.png"}).status, 0);
    const Bytes fixed = ReadFileBytes(scratch / "a.png");
    WriteFileBytes(dir / "a.png", original);
    ASSERT_EQ(::link((dir / "a.png").c_str(), (other / "a.png").c_str()), 0);
    HeldWriter writer(dir / "a.png", scratch / "a.png", kFirstWriteIntoTheFile);
    ASSERT_EQ(writer.AwaitHeld().rfind("at ", 0), 0u);
    Tear(dir / "a.png", fixed);
    // While its writer is at work, a run over the other name says so.
    const CliRun during = RunCli({other.Path()});
    EXPECT_EQ(during.status, 1) << during.err;
    EXPECT_NE(during.err.find("; another run is rewriting it in place"), std::string::npos)
        << during.err;
    writer.Kill();
    // Once it is dead, a dry run (which puts nothing back) says where the original is.
    const CliRun dry = RunCli({"--dry-run", other.Path()});
    EXPECT_EQ(dry.status, 1) << dry.err;
    EXPECT_NE(dry.err.find("; its rewrite was cut short, and its original is kept in " +
                           dir.Path() + "/.a.png.qxtmp-"),
              std::string::npos)
        << dry.err;
    // And a run puts it back and fixes it.
    const CliRun run = RunCli({other.Path()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(other / "a.png"), fixed);
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
}

}  // namespace
}  // namespace clitest
