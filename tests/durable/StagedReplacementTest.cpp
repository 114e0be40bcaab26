// Staged replacements committed in batches: every file ends with its new content, or, where a
// step of its commit fails, with its original and no temporary file; a folder flush that fails
// leaves the new content in place and says so. Hard-linked files are written on the spot.
#include "durable/StagedReplacement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// The two contents differ in length as well as in bytes, 3 against 11, so a partial overwrite
// matches neither.
const Bytes kOld = {'o', 'l', 'd'};
const Bytes kNew = {'n', 'e', 'w', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'};

// The hook is set through a free function and outlives the block that set it. Clearing it in the
// destructor also covers a test that returns early from a failed ASSERT, so no later test inherits
// the fault.
class ScopedFaultHook {
public:
    explicit ScopedFaultHook(std::function<bool(SafeWriteStep)> hook) {
        SetSafeWriteFaultHook(std::move(hook));
    }
    ~ScopedFaultHook() { SetSafeWriteFaultHook(nullptr); }
};

// Results keep the order of paths, so staged[i] belongs to paths[i]. The content passed is a
// namespace constant that outlives each stage and its commit.
std::vector<StagedReplacement> StageAll(const std::vector<std::string>& paths) {
    std::vector<StagedReplacement> staged;
    for (const std::string& path : paths) {
        staged.push_back(StageReplacement(path, kNew.data(), kNew.size()));
    }
    return staged;
}

// The batch holds pointers into the caller's vector, so the vector must not grow until the commit
// returns. Outcomes are then read from those same elements through Result().
void CommitAll(std::vector<StagedReplacement>& staged) {
    std::vector<StagedReplacement*> batch;
    for (StagedReplacement& file : staged) {
        batch.push_back(&file);
    }
    CommitStagedBatch(batch);
}

TEST(StagedReplacement, ABatchReplacesEveryFileOnlyWhenCommitted) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    // The batch spans two folders, and its last path is a file that does not exist yet.
    const std::vector<std::string> paths = {dir / "a.png", dir / "b.png", dir / "sub/c.png",
                                            dir / "new.png"};
    // Stopping one short leaves new.png missing: with four paths, only indexes 0 to 2 are written.
    for (size_t i = 0; i + 1 < paths.size(); ++i) {
        WriteFileBytes(paths[i], kOld);
    }
    std::vector<StagedReplacement> staged = StageAll(paths);
    for (size_t i = 0; i + 1 < paths.size(); ++i) {
        EXPECT_TRUE(staged[i].Pending());
        EXPECT_EQ(ReadFileBytes(paths[i]), kOld) << "nothing is renamed before the commit";
    }
    CommitAll(staged);
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_FALSE(staged[i].Pending());
        EXPECT_TRUE(staged[i].Result().Written);
        EXPECT_EQ(staged[i].Result().FolderFlushError, 0);
        EXPECT_EQ(ReadFileBytes(paths[i]), kNew);
    }
    EXPECT_EQ(ListFolder(dir.Path()),
              (std::vector<std::string>{"a.png", "b.png", "new.png", "sub"}));
}

TEST(StagedReplacement, AFailedCommitStepKeepsTheOriginalAndAFailedFolderFlushIsSaid) {
    // A folder flush comes after the rename, so its failure still counts as written. The written
    // flag therefore also tells whether a flush error is expected.
    const struct {
        SafeWriteStep step;
        bool written;
    } cases[] = {
        {SafeWriteStep::FlushFile, false},
        {SafeWriteStep::Rename, false},
        {SafeWriteStep::FlushFolder, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        TempDir dir;
        WriteFileBytes(dir / "a.png", kOld);
        std::vector<StagedReplacement> staged = StageAll({dir / "a.png"});
        // Installed after staging, so only steps of the commit can fail. Being declared last, the
        // hook is cleared before the staged files and the folder are destroyed.
        ScopedFaultHook hook([&](SafeWriteStep step) { return step != c.step; });
        CommitAll(staged);
        EXPECT_EQ(staged[0].Result().Written, c.written);
        EXPECT_EQ(ReadFileBytes(dir / "a.png"), c.written ? kNew : kOld);
        EXPECT_EQ(staged[0].Result().FolderFlushError != 0, c.written);
        EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"a.png"});
    }
}

TEST(StagedReplacement, AHardLinkedFileIsRewrittenOnTheSpotAndADroppedStageLeavesNothing) {
    TempDir dir;
    WriteFileBytes(dir / "a.png", kOld);
    WriteFileBytes(dir / "b.png", kOld);
    ASSERT_EQ(::link((dir / "a.png").c_str(), (dir / "link.png").c_str()), 0);
    {
        // Staging a.png, which has two names, already writes it, while b.png waits for a commit.
        // Leaving this block destroys the pending stage, which must take its temporary file along
        // before the folder is listed below.
        std::vector<StagedReplacement> staged = StageAll({dir / "a.png", dir / "b.png"});
        EXPECT_FALSE(staged[0].Pending());
        EXPECT_TRUE(staged[0].Result().Written);
        EXPECT_EQ(ReadFileBytes(dir / "link.png"), kNew);
        EXPECT_TRUE(staged[1].Pending());
    }  // never committed
    EXPECT_EQ(ReadFileBytes(dir / "b.png"), kOld);
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"a.png", "b.png", "link.png"}));
}

}  // namespace
