// Replacing a file's content: what is kept (mode, owner, links, the link's target), what is
// refused (read-only files, anything not a regular file) and, with a fault injected at every
// step in turn, that a failure leaves the original byte for byte and no temporary file behind.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "durable/SafeFileWriter.h"
#include "platform/Paths.h"
#include "platform/TextUtils.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

const Bytes kOriginal = {'o', 'l', 'd', '\r', '\n', 0, 0xFF, 'e', 'n', 'd'};

Bytes NewContent(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

bool Replace(const std::string& path, const Bytes& data) {
    return ReplaceFileContents(path, data.data(), data.size());
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Installs a fault hook for one test and always removes it again.
class ScopedFaultHook {
public:
    explicit ScopedFaultHook(std::function<bool(SafeWriteStep)> hook) {
        SetSafeWriteFaultHook(std::move(hook));
    }
    ~ScopedFaultHook() { SetSafeWriteFaultHook(nullptr); }
};

TEST(SafeFileWriter, ReplacesContentAndKeepsPermissionBits) {
    TempDir dir;
    const std::string path = dir / "image.png";
    for (mode_t mode : {0600, 0640, 0604, 0755, 0200}) {
        WriteFileBytes(path, kOriginal);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        for (size_t size : {size_t{0}, size_t{1}, size_t{100000}}) {
            EXPECT_TRUE(Replace(path, NewContent(size))) << std::oct << mode;
            EXPECT_EQ(ReadFileBytes(path), NewContent(size));
            EXPECT_EQ(StatOf(path).st_mode & 07777, mode);
        }
    }
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"image.png"});
}

TEST(SafeFileWriter, CreatesAMissingFile) {
    TempDir dir;
    EXPECT_TRUE(Replace(dir / "config.txt", NewContent(10)));
    EXPECT_EQ(ReadFileBytes(dir / "config.txt"), NewContent(10));
    EXPECT_FALSE(Replace(dir / "no-such-folder/config.txt", NewContent(10)));
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"config.txt"});
}

TEST(SafeFileWriter, KeepsTheOwnerWhenAllowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another owner";
    }
    TempDir dir;
    const std::string path = dir / "owned.bmp";
    WriteFileBytes(path, kOriginal);
    ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    EXPECT_TRUE(Replace(path, NewContent(50)));
    const struct stat st = StatOf(path);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// Root could write anything; a file without the owner's write bit is still left alone.
TEST(SafeFileWriter, ReadOnlyFileIsLeftUntouchedEvenForRoot) {
    TempDir dir;
    const std::string path = dir / "locked.png";
    for (mode_t mode : {0444, 0544, 0044, 0000}) {
        WriteFileBytes(path, kOriginal);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const struct stat before = StatOf(path);
        EXPECT_FALSE(Replace(path, NewContent(20))) << std::oct << mode;
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        EXPECT_EQ(ReadFileBytes(path), kOriginal);
        EXPECT_EQ(StatOf(path).st_ino, before.st_ino);
    }
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"locked.png"});
}

// A FIFO would block an open forever; it, a folder and a link to nowhere are all refused.
TEST(SafeFileWriter, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir / "folder.png").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("pipe.png", (dir / "to_pipe.png").c_str()), 0);
    ASSERT_EQ(::symlink("missing.png", (dir / "dangling.png").c_str()), 0);
    for (const char* name :
         {"pipe.png", "folder.png", "folder.png/", "to_pipe.png", "dangling.png", "."}) {
        EXPECT_FALSE(Replace(dir / name, NewContent(5))) << name;
    }
    EXPECT_TRUE(S_ISFIFO(StatOf(dir / "pipe.png").st_mode));
    EXPECT_EQ(ListFolder(dir.Path()),
              (std::vector<std::string>{"dangling.png", "folder.png", "pipe.png", "to_pipe.png"}));
    EXPECT_TRUE(ListFolder(dir / "folder.png").empty());
}

TEST(SafeFileWriter, WritesThroughSymbolicLinksAndKeepsThem) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "links").c_str(), 0755), 0);
    WriteFileBytes(dir / "real/target.png", kOriginal);
    ASSERT_EQ(::chmod((dir / "real/target.png").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("../real/target.png", (dir / "links/first.png").c_str()), 0);
    ASSERT_EQ(::symlink("first.png", (dir / "links/second.png").c_str()), 0);

    EXPECT_TRUE(Replace(dir / "links/second.png", NewContent(30)));
    EXPECT_EQ(ReadFileBytes(dir / "real/target.png"), NewContent(30));
    EXPECT_EQ(StatOf(dir / "real/target.png").st_mode & 07777, 0640u);
    char buffer[64] = {};
    ASSERT_GT(::readlink((dir / "links/second.png").c_str(), buffer, sizeof buffer - 1), 0);
    EXPECT_STREQ(buffer, "first.png");
    EXPECT_EQ(ListFolder(dir / "links"), (std::vector<std::string>{"first.png", "second.png"}));
    EXPECT_EQ(ListFolder(dir / "real"), std::vector<std::string>{"target.png"});
}

TEST(SafeFileWriter, HardLinkedFileStaysOneFile) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "other").c_str(), 0755), 0);
    WriteFileBytes(dir / "a.png", kOriginal);
    ASSERT_EQ(::link((dir / "a.png").c_str(), (dir / "other/b.png").c_str()), 0);
    const ino_t inode = StatOf(dir / "a.png").st_ino;

    for (size_t size : {size_t{100}, size_t{3}, size_t{0}}) {  // longer, then shorter
        EXPECT_TRUE(Replace(dir / "a.png", NewContent(size)));
        EXPECT_EQ(ReadFileBytes(dir / "a.png"), NewContent(size));
        EXPECT_EQ(ReadFileBytes(dir / "other/b.png"), NewContent(size));
        EXPECT_EQ(StatOf(dir / "a.png").st_ino, inode);
        EXPECT_EQ(StatOf(dir / "a.png").st_nlink, 2u);
    }
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"a.png", "other"}));
}

TEST(SafeFileWriter, LongNameStillGetsATemporaryName) {
    TempDir dir;
    const std::string name = std::string(251, 'n') + ".png";  // 255 bytes, the longest name
    WriteFileBytes(dir / name, kOriginal);
    EXPECT_TRUE(Replace(dir / name, NewContent(8)));
    EXPECT_EQ(ReadFileBytes(dir / name), NewContent(8));
}

// The temporary file is hidden from a folder scan and never looks like an image.
TEST(SafeFileWriter, TemporaryFileIsHiddenAndHasNoImageExtension) {
    TempDir dir;
    WriteFileBytes(dir / "photo.png", kOriginal);
    std::vector<std::string> seen;
    ScopedFaultHook hook([&](SafeWriteStep step) {
        if (step == SafeWriteStep::Write) {
            seen = ListFolder(dir.Path());
        }
        return true;
    });
    EXPECT_TRUE(Replace(dir / "photo.png", NewContent(8)));
    ASSERT_EQ(seen.size(), 2u);
    const std::string temp = seen[0] == "photo.png" ? seen[1] : seen[0];
    EXPECT_EQ(temp[0], '.');
    const std::string ext = LowerCaseAscii(ExtractFileExt(temp));
    EXPECT_NE(ext, ".png");
    EXPECT_NE(ext, ".bmp");
}

// The file-size limit signal would end the process; the write must fail cleanly instead.
TEST(SafeFileWriter, FileSizeLimitGivesAFailureNotASignal) {
    TempDir dir;
    const std::string path = dir / "big.bmp";
    WriteFileBytes(path, kOriginal);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = Replace(path, NewContent(100000));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFileBytes(path), kOriginal);
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"big.bmp"});
}

// When the folder flush after the rename fails and the original can no longer be put back,
// the new content stays whole, the file counts as written, and the flush's error is kept for
// the caller; a write whose flush succeeds has none.
TEST(SafeFileWriter, FolderFlushThatFailsForGoodIsRecorded) {
    TempDir dir;
    const std::string path = dir / "plain.png";
    WriteFileBytes(path, kOriginal);
    const Bytes first = NewContent(100);
    EXPECT_EQ(ReplaceFile(path, first.data(), first.size()).FolderFlushError, 0);

    const Bytes second = NewContent(5000);
    SafeWriteResult result;
    {
        // Removing the original's second name before the flush fails leaves nothing to put back.
        ScopedFaultHook hook([&](SafeWriteStep step) {
            if (step != SafeWriteStep::FlushFolder) {
                return true;
            }
            for (const std::string& name : ListFolder(dir.Path())) {
                if (name != "plain.png") {
                    EXPECT_EQ(::unlink((dir / name).c_str()), 0) << name;
                }
            }
            return false;
        });
        result = ReplaceFile(path, second.data(), second.size());
    }
    EXPECT_TRUE(result.Written);
    EXPECT_EQ(result.Error, 0);
    EXPECT_EQ(result.FolderFlushError, EIO);
    EXPECT_EQ(ReadFileBytes(path), second);
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"plain.png"});
}

// Each kind of target, made fresh for every run of a fault sweep.
struct FaultCase {
    const char* name;
    // Makes the files in dir; gives the path to write and the paths that must keep kOriginal
    // (empty for a file that did not exist).
    std::function<std::string(const TempDir&, std::vector<std::string>&)> make;
};

const FaultCase kFaultCases[] = {
    {"PlainFile",
     [](const TempDir& dir, std::vector<std::string>& keep) {
         WriteFileBytes(dir / "plain.png", kOriginal);
         keep = {dir / "plain.png"};
         return dir / "plain.png";
     }},
    {"MissingFile", [](const TempDir& dir, std::vector<std::string>&) { return dir / "new.png"; }},
    {"ThroughSymbolicLink",
     [](const TempDir& dir, std::vector<std::string>& keep) {
         WriteFileBytes(dir / "target.png", kOriginal);
         EXPECT_EQ(::symlink("target.png", (dir / "link.png").c_str()), 0);
         keep = {dir / "target.png"};
         return dir / "link.png";
     }},
    {"HardLinked",
     [](const TempDir& dir, std::vector<std::string>& keep) {
         WriteFileBytes(dir / "a.png", kOriginal);
         EXPECT_EQ(::link((dir / "a.png").c_str(), (dir / "b.png").c_str()), 0);
         keep = {dir / "a.png", dir / "b.png"};
         return dir / "a.png";
     }},
};

class SafeFileWriterFaults : public testing::TestWithParam<FaultCase> {};

// Fails the first step, then the second, and so on until a run passes every step: each
// failed run must leave the folder exactly as it was.
TEST_P(SafeFileWriterFaults, EveryFailedStepLeavesTheOriginal) {
    const FaultCase& c = GetParam();
    std::vector<SafeWriteStep> stepsOfCleanRun;
    for (int failAt = 0;; ++failAt) {
        TempDir dir;
        std::vector<std::string> keep;
        const std::string path = c.make(dir, keep);
        const std::vector<std::string> before = ListFolder(dir.Path());
        std::vector<SafeWriteStep> steps;
        bool written = false;
        {
            ScopedFaultHook hook([&](SafeWriteStep step) {
                steps.push_back(step);
                return static_cast<int>(steps.size()) - 1 != failAt;
            });
            written = Replace(path, NewContent(5000));
        }
        const bool faultHit = failAt < static_cast<int>(steps.size());
        if (!faultHit) {
            EXPECT_TRUE(written);
            for (const std::string& p : keep) {
                EXPECT_EQ(ReadFileBytes(p), NewContent(5000)) << p;
            }
            stepsOfCleanRun = steps;
            break;
        }
        EXPECT_FALSE(written) << "fault at step " << failAt;
        for (const std::string& p : keep) {
            EXPECT_EQ(ReadFileBytes(p), kOriginal) << p << ", fault at step " << failAt;
        }
        EXPECT_EQ(ListFolder(dir.Path()), before) << "fault at step " << failAt;
    }
    // Every kind of step was offered to the hook, so each was made to fail once above.
    const bool inPlace = std::string(c.name) == "HardLinked";
    for (SafeWriteStep step :
         {SafeWriteStep::CreateTemp, SafeWriteStep::Write, SafeWriteStep::FlushFile,
          SafeWriteStep::Rename, SafeWriteStep::FlushFolder}) {
        if (inPlace && step == SafeWriteStep::Rename) {
            continue;  // an in-place rewrite renames nothing
        }
        EXPECT_NE(std::find(stepsOfCleanRun.begin(), stepsOfCleanRun.end(), step),
                  stepsOfCleanRun.end())
            << static_cast<int>(step);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, SafeFileWriterFaults, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
