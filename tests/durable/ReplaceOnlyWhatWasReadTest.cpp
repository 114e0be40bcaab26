// A writer given the identity of the file it read replaces only that file: whatever happened
// to the name since the read (a save in place, even of the same size, a touch, a rename over
// it, a link switched to another file, the file removed, a FIFO put there), the name keeps
// what the other side left, and the write says why. Both ways of writing: at once, and staged
// then committed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "durable/FileIdentity.h"
#include "durable/SafeFileWriter.h"
#include "durable/StagedReplacement.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

const Bytes kOriginal(3000, 'o');
const Bytes kNew(5000, 'n');
const Bytes kSaved(3000, 's');  // the same size as the original
const Bytes kOther(2000, 'x');

FileIdentity IdentityAt(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return IdentityOf(st);
}

struct Meanwhile {
    const char* name;
    const char* path;  // what the writer is given, in the test's folder
    bool hardLinked;
    std::function<void(const TempDir&)> happen;
    SafeWriteRefusal expected;
    // What a.png (or, for a switched link, b.png) holds afterwards; empty: a.png is gone.
    const char* holder;
    Bytes holds;
};

void SaveInPlaceSameSize(const TempDir& dir) {
    WriteFileBytes(dir / "a.png", kSaved);
}

void TouchBackToTheSameTimes(const TempDir& dir) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.png").c_str(), &st), 0);
    WriteFileBytes(dir / "a.png", kSaved);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.png").c_str(), times, 0), 0);
}

void SaveByRename(const TempDir& dir) {
    WriteFileBytes(dir / ".a.part", kSaved);
    ASSERT_EQ(::rename((dir / ".a.part").c_str(), (dir / "a.png").c_str()), 0);
}

void SwitchLink(const TempDir& dir) {
    ASSERT_EQ(::unlink((dir / "l.png").c_str()), 0);
    ASSERT_EQ(::symlink("b.png", (dir / "l.png").c_str()), 0);
}

void Remove(const TempDir& dir) {
    ASSERT_EQ(::unlink((dir / "a.png").c_str()), 0);
}

void PutFifo(const TempDir& dir) {
    ASSERT_EQ(::unlink((dir / "a.png").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "a.png").c_str(), 0644), 0);
}

const Meanwhile kMeanwhile[] = {
    {"Nothing", "a.png", false, [](const TempDir&) {}, SafeWriteRefusal::None, "a.png", kNew},
    {"NothingHardLinked", "a.png", true, [](const TempDir&) {}, SafeWriteRefusal::None, "a.png",
     kNew},
    {"SavedInPlace", "a.png", false, SaveInPlaceSameSize, SafeWriteRefusal::Changed, "a.png",
     kSaved},
    {"SavedInPlaceWithItsTimesSetBack", "a.png", false, TouchBackToTheSameTimes,
     SafeWriteRefusal::Changed, "a.png", kSaved},
    {"SavedInPlaceHardLinked", "a.png", true, SaveInPlaceSameSize, SafeWriteRefusal::Changed,
     "a.png", kSaved},
    {"SavedByRename", "a.png", false, SaveByRename, SafeWriteRefusal::Changed, "a.png", kSaved},
    {"SavedByRenameHardLinked", "a.png", true, SaveByRename, SafeWriteRefusal::Changed, "a.png",
     kSaved},
    {"LinkSwitched", "l.png", false, SwitchLink, SafeWriteRefusal::Changed, "b.png", kOther},
    {"Removed", "a.png", false, Remove, SafeWriteRefusal::Changed, nullptr, {}},
    {"FifoPutThere", "a.png", false, PutFifo, SafeWriteRefusal::NotRegularFile, nullptr, {}},
};

enum class Way { AtOnce, Staged };

class ReplaceOnlyWhatWasRead : public ::testing::TestWithParam<std::tuple<Meanwhile, Way>> {
protected:
    void SetUp() override {
        const Meanwhile& meanwhile = std::get<0>(GetParam());
        WriteFileBytes(dir_ / "a.png", kOriginal);
        WriteFileBytes(dir_ / "b.png", kOther);
        ASSERT_EQ(::symlink("a.png", (dir_ / "l.png").c_str()), 0);
        if (meanwhile.hardLinked) {
            ASSERT_EQ(::link((dir_ / "a.png").c_str(), (dir_ / "c.png").c_str()), 0);
        }
    }

    SafeWriteResult Write(const std::string& path, const FileIdentity& read) {
        if (std::get<1>(GetParam()) == Way::AtOnce) {
            SafeWriteOptions options;
            options.Replaces = read;
            return ReplaceFile(path, kNew.data(), kNew.size(), options);
        }
        StagedReplacement staged = StageReplacement(path, kNew.data(), kNew.size(), read);
        CommitStagedBatch({&staged});
        return staged.Result();
    }

    TempDir dir_;
};

TEST_P(ReplaceOnlyWhatWasRead, WritesOnlyWhenTheNameStillHoldsTheFileRead) {
    const Meanwhile& meanwhile = std::get<0>(GetParam());
    const std::string path = dir_ / meanwhile.path;
    const FileIdentity read = IdentityAt(path);
    meanwhile.happen(dir_);
    const SafeWriteResult result = Write(path, read);
    EXPECT_EQ(result.Written, meanwhile.expected == SafeWriteRefusal::None);
    EXPECT_EQ(result.Refusal, meanwhile.expected);
    if (meanwhile.expected == SafeWriteRefusal::Changed) {
        EXPECT_EQ(DescribeSafeWrite(result), "changed while being fixed");
    }
    if (meanwhile.holder) {
        EXPECT_EQ(ReadFileBytes(dir_ / meanwhile.holder), meanwhile.holds);
    } else if (meanwhile.expected == SafeWriteRefusal::Changed) {
        EXPECT_FALSE(testsupport::PathExists(dir_ / "a.png")) << "nothing made in its place";
    }
    for (const std::string& name : testsupport::ListFolder(dir_.Path())) {
        EXPECT_NE(name[0], '.') << "a file of the writer's is left: " << name;
    }
}

// The staged way is also checked again at the commit: a save between staging and commit.
TEST(ReplaceOnlyWhatWasRead, AStagedFileIsCheckedAgainWhenCommitted) {
    TempDir dir;
    WriteFileBytes(dir / "a.png", kOriginal);
    const FileIdentity read = IdentityAt(dir / "a.png");
    StagedReplacement staged = StageReplacement(dir / "a.png", kNew.data(), kNew.size(), read);
    ASSERT_TRUE(staged.Pending());
    SaveInPlaceSameSize(dir);
    CommitStagedBatch({&staged});
    EXPECT_EQ(staged.Result().Refusal, SafeWriteRefusal::Changed);
    EXPECT_EQ(ReadFileBytes(dir / "a.png"), kSaved);
    EXPECT_EQ(testsupport::ListFolder(dir.Path()), std::vector<std::string>{"a.png"});
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceOnlyWhatWasRead,
                         ::testing::Combine(::testing::ValuesIn(kMeanwhile),
                                            ::testing::Values(Way::AtOnce, Way::Staged)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param) == Way::AtOnce ? "AtOnce" : "Staged");
                         });

}  // namespace
