// The pipeline's promise about the user's files, shown through the same call a batch makes for
// each file: whichever step of the replacement fails (creating the temporary file, writing,
// flushing, renaming, flushing the folder), the original stays byte for byte, no temporary
// file is left and every link still says what it said; when nothing fails, the new content
// arrives through symbolic and hard links with the permission bits kept. Read-only files are
// never rewritten, not even by root, and a file system that is full changes nothing.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "PipelineFixtures.h"
#include "app/PipelineControls.h"
#include "durable/SafeFileWriter.h"
#include "png/PngCodecRegistration.h"
#include "support/TestSupport.h"

using testsupport::Bytes;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::TestDataDir;
using testsupport::WriteFileBytes;

using pipelinefixtures::EdgeBmp;
using pipelinefixtures::EnsurePngCodec;

namespace {

Bytes RgbaPng() {
    return ReadFileBytes(TestDataDir() + "/pngsuite/basn6a08.png");
}

struct Format {
    const char* name;
    const char* extension;
    Bytes (*fixture)();
};

const Format kBmp{"Bmp", ".bmp", EdgeBmp};
const Format kPng{"Png", ".png", RgbaPng};

PipelineControls FillingControls() {
    PipelineControls controls = pipelinefixtures::FillingControls();
    controls.TrackLevel = 9;
    return controls;
}

// What the pipeline makes of the fixture when nothing fails, from a plain copy elsewhere.
Bytes ProcessedCopy(const Format& format) {
    TempDir dir;
    const std::string path = dir / (std::string("copy") + format.extension);
    WriteFileBytes(path, format.fixture());
    DispatchFile(path, FillingControls());
    return ReadFileBytes(path);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::string LinkText(const std::string& path) {
    char buffer[4096];
    ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

enum class LinkKind { Plain, SymbolicLink, HardLink };

// A fixture file as the pipeline will meet it: the path handed to the pipeline, and the
// folders and names whose state must be checked afterwards.
class FileUnderTest {
public:
    FileUnderTest(const Format& format, LinkKind kind) : kind_(kind) {
        const std::string name = std::string("picture") + format.extension;
        EXPECT_EQ(::mkdir((dir_ / "store").c_str(), 0755), 0);
        content_ = dir_ / ("store/" + name);
        WriteFileBytes(content_, format.fixture());
        EXPECT_EQ(::chmod(content_.c_str(), 0640), 0);
        switch (kind) {
            case LinkKind::Plain:
                path_ = content_;
                break;
            case LinkKind::SymbolicLink:
                path_ = dir_ / name;
                linkText_ = "store/" + name;
                EXPECT_EQ(::symlink(linkText_.c_str(), path_.c_str()), 0);
                break;
            case LinkKind::HardLink:
                path_ = dir_ / name;
                EXPECT_EQ(::link(content_.c_str(), path_.c_str()), 0);
                break;
        }
        topEntries_ = ListFolder(dir_.Path());
        storeEntries_ = ListFolder(dir_ / "store");
    }

    const std::string& Path() const { return path_; }

    // Every name shows the content, nothing else lies in either folder, links are intact and
    // the permission bits are those the file had.
    void ExpectHolds(const Bytes& content) const {
        EXPECT_EQ(ReadFileBytes(content_), content);
        EXPECT_EQ(ReadFileBytes(path_), content);
        EXPECT_EQ(ListFolder(dir_.Path()), topEntries_);
        EXPECT_EQ(ListFolder(dir_ / "store"), storeEntries_);
        EXPECT_EQ(ModeOf(content_), 0640u);
        if (kind_ == LinkKind::SymbolicLink) {
            EXPECT_EQ(LinkText(path_), linkText_);
        }
        if (kind_ == LinkKind::HardLink) {
            EXPECT_EQ(InodeOf(path_), InodeOf(content_));
        }
    }

private:
    TempDir dir_;
    LinkKind kind_;
    std::string content_;  // where the bytes live
    std::string path_;     // what the batch hands to the pipeline
    std::string linkText_;
    std::vector<std::string> topEntries_;
    std::vector<std::string> storeEntries_;
};

struct FaultCase {
    const char* name;
    Format format;
    LinkKind kind;
};

class PipelineFaults : public testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override { EnsurePngCodec(); }
    void TearDown() override { SetSafeWriteFaultHook(nullptr); }
};

// Fails the first step the replacement takes, then the second, and so on, until a run passes
// every step: each failed run must leave the file exactly as it was, and the run that passes
// must deliver the content a plain copy gets.
TEST_P(PipelineFaults, EveryFailedStepLeavesTheOriginal) {
    const FaultCase& c = GetParam();
    const Bytes original = c.format.fixture();
    const Bytes processed = ProcessedCopy(c.format);
    ASSERT_NE(processed, original) << "the fixture must be one the pipeline rewrites";

    FileUnderTest file(c.format, c.kind);
    std::set<SafeWriteStep> failedSteps;
    for (int failAt = 1;; ++failAt) {
        SCOPED_TRACE("failing step call " + std::to_string(failAt));
        int calls = 0;
        SafeWriteStep failed{};
        SetSafeWriteFaultHook([&](SafeWriteStep step) {
            if (++calls == failAt) {
                failed = step;
                return false;
            }
            return true;
        });
        DispatchFile(file.Path(), FillingControls());
        SetSafeWriteFaultHook(nullptr);
        if (calls < failAt) {
            file.ExpectHolds(processed);
            break;
        }
        failedSteps.insert(failed);
        file.ExpectHolds(original);
        ASSERT_LT(failAt, 50) << "the replacement never got through";
    }
    // The sweep reached every kind of step the replacement has.
    std::set<SafeWriteStep> expected = {SafeWriteStep::CreateTemp, SafeWriteStep::Write,
                                        SafeWriteStep::FlushFile, SafeWriteStep::FlushFolder};
    if (c.kind != LinkKind::HardLink) {
        expected.insert(SafeWriteStep::Rename);
    }
    EXPECT_EQ(failedSteps, expected);
}

const FaultCase kFaultCases[] = {
    {"BmpPlain", kBmp, LinkKind::Plain},
    {"BmpThroughSymbolicLink", kBmp, LinkKind::SymbolicLink},
    {"BmpWithHardLink", kBmp, LinkKind::HardLink},
    {"PngPlain", kPng, LinkKind::Plain},
    {"PngThroughSymbolicLink", kPng, LinkKind::SymbolicLink},
    {"PngWithHardLink", kPng, LinkKind::HardLink},
};

INSTANTIATE_TEST_SUITE_P(Targets, PipelineFaults, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase>& param) {
                             return std::string(param.param.name);
                         });

class PipelineFiles : public testing::TestWithParam<Format> {
protected:
    void SetUp() override { EnsurePngCodec(); }
};

// No write bit for the owner means hands off, for root as much as for anyone; the test
// suite itself runs as root on CI.
TEST_P(PipelineFiles, ReadOnlyFilesAreLeftAlone) {
    const Format& format = GetParam();
    for (mode_t mode : {0444, 0400, 0464, 0555}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string path = dir / (std::string("locked") + format.extension);
        const Bytes original = format.fixture();
        WriteFileBytes(path, original);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        DispatchFile(path, FillingControls());
        EXPECT_EQ(ReadFileBytes(path), original);
        EXPECT_EQ(ModeOf(path), mode);
        EXPECT_EQ(ListFolder(dir.Path()),
                  std::vector<std::string>{"locked" + std::string(format.extension)});
    }
}

TEST_P(PipelineFiles, PermissionBitsAreKept) {
    const Format& format = GetParam();
    const Bytes processed = ProcessedCopy(format);
    for (mode_t mode : {0600, 0640, 0604, 0666, 0755, 02750}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string path = dir / (std::string("kept") + format.extension);
        WriteFileBytes(path, format.fixture());
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        DispatchFile(path, FillingControls());
        EXPECT_EQ(ReadFileBytes(path), processed);
        EXPECT_EQ(ModeOf(path), mode);
    }
}

// A chain of links ends at one file: that file is rewritten, every link stays a link.
TEST_P(PipelineFiles, LinkChainsRewriteTheFileAtTheirEnd) {
    const Format& format = GetParam();
    const std::string ext = format.extension;
    TempDir dir;
    WriteFileBytes(dir / ("real" + ext), format.fixture());
    ASSERT_EQ(::symlink(("real" + ext).c_str(), (dir / ("first" + ext)).c_str()), 0);
    ASSERT_EQ(::symlink(dir.Path().c_str(), (dir / "folder-link").c_str()), 0);
    ASSERT_EQ(::symlink(("folder-link/first" + ext).c_str(), (dir / ("second" + ext)).c_str()), 0);
    DispatchFile(dir / ("second" + ext), FillingControls());
    EXPECT_EQ(ReadFileBytes(dir / ("real" + ext)), ProcessedCopy(format));
    EXPECT_EQ(LinkText(dir / ("first" + ext)), "real" + ext);
    EXPECT_EQ(LinkText(dir / ("second" + ext)), "folder-link/first" + ext);
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"first" + ext, "folder-link",
                                                                "real" + ext, "second" + ext}));
}

// Links that lead nowhere, or round in a circle, name no file: nothing is made or changed.
TEST_P(PipelineFiles, BrokenAndLoopingLinksAreLeftAlone) {
    const std::string ext = GetParam().extension;
    TempDir dir;
    ASSERT_EQ(::symlink(("missing" + ext).c_str(), (dir / ("dangling" + ext)).c_str()), 0);
    ASSERT_EQ(::symlink(("b" + ext).c_str(), (dir / ("a" + ext)).c_str()), 0);
    ASSERT_EQ(::symlink(("a" + ext).c_str(), (dir / ("b" + ext)).c_str()), 0);
    for (const char* name : {"dangling", "a", "b"}) {
        DispatchFile(dir / (name + ext), FillingControls());
    }
    EXPECT_EQ(ListFolder(dir.Path()),
              (std::vector<std::string>{"a" + ext, "b" + ext, "dangling" + ext}));
    EXPECT_EQ(LinkText(dir / ("dangling" + ext)), "missing" + ext);
}

// A real full file system, where the kernel mounts one for us: the write of the new content
// fails for want of space and the original is untouched.
TEST_P(PipelineFiles, FullFileSystemChangesNothing) {
    const Format& format = GetParam();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    TempDir dir;
    const std::string mountPoint = dir / "small";
    ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
    if (::mount("qxtest", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    const std::string path = mountPoint + "/full" + format.extension;
    const Bytes original = format.fixture();
    WriteFileBytes(path, original);
    // Fill every remaining block.
    FILE* filler = std::fopen((mountPoint + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    std::vector<char> block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    std::fclose(filler);
    struct statvfs space {};
    ASSERT_EQ(::statvfs(mountPoint.c_str(), &space), 0);
    ASSERT_EQ(space.f_bavail, 0u) << "the file system did not fill up";

    DispatchFile(path, FillingControls());
    EXPECT_EQ(ReadFileBytes(path), original);
    EXPECT_EQ(ListFolder(mountPoint),
              (std::vector<std::string>{"filler", "full" + std::string(format.extension)}));
}

INSTANTIATE_TEST_SUITE_P(Formats, PipelineFiles, testing::Values(kBmp, kPng),
                         [](const testing::TestParamInfo<Format>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
