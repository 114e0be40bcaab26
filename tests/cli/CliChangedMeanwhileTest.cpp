// A save made by another program while a file is being fixed is never thrown away. The run is
// held at one step of its write, after it has read the file, through the safe writer's fault
// hook; another process then saves over the file (in place, by rename, or by switching the
// link the run was given), and the run goes on. The other content must survive byte for byte
// and the file is "not written: changed while being fixed", for the command line (whose writes
// are staged and committed in batches) and for the window's one-file-at-a-time write. A link
// switched once the writer has followed it leaves the file it was switched to alone, and the
// file read gets its own fix.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/CommandLine.h"
#include "app/cli/OutputCopy.h"
#include "app/cli/RunFix.h"
#include "app/fix/FileFix.h"
#include "cli/CliFixtures.h"
#include "cli/InProcessRun.h"
#include "durable/SafeFileWriter.h"
#include "png/PngCodecRegistration.h"

namespace clitest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Holds the first write that reaches the step until the test lets it go on.
class HeldStep {
public:
    explicit HeldStep(SafeWriteStep step) {
        SetSafeWriteFaultHook([this, step](SafeWriteStep now) {
            std::unique_lock lock(mutex_);
            if (now == step && !reached_) {
                reached_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return released_; });
            }
            return true;
        });
    }
    ~HeldStep() {
        Release();
        SetSafeWriteFaultHook(nullptr);
    }
    void AwaitHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return reached_; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool released_ = false;
};

enum class Layout { Plain, Link, HardLinked };
enum class Save { InPlace, ByRename, SwitchLink };

struct Case {
    const char* name;
    Layout layout;
    Save save;
    SafeWriteStep hold;
};

// A plain file is held before its new content is made (the check then comes when it is
// staged or replaced) or just before the rename (the check is part of the swap). A hard-linked
// file is rewritten in place: held once it is locked and checked, while its copy is made, and
// once the copy is durable, just before the first write into the file.
const Case kCases[] = {
    {"InPlaceBeforeTheTemporaryFile", Layout::Plain, Save::InPlace, SafeWriteStep::CreateTemp},
    {"InPlaceBeforeTheRename", Layout::Plain, Save::InPlace, SafeWriteStep::Rename},
    {"ByRenameBeforeTheTemporaryFile", Layout::Plain, Save::ByRename, SafeWriteStep::CreateTemp},
    {"ByRenameBeforeTheRename", Layout::Plain, Save::ByRename, SafeWriteStep::Rename},
    {"LinkSwitchedBeforeTheTemporaryFile", Layout::Link, Save::SwitchLink,
     SafeWriteStep::CreateTemp},
    {"LinkSwitchedBeforeTheRename", Layout::Link, Save::SwitchLink, SafeWriteStep::Rename},
    {"HardLinkedInPlaceWhileTheCopyIsMade", Layout::HardLinked, Save::InPlace,
     SafeWriteStep::CreateTemp},
    {"HardLinkedInPlaceJustBeforeTheRewrite", Layout::HardLinked, Save::InPlace,
     SafeWriteStep::FlushFolder},
    {"HardLinkedByRename", Layout::HardLinked, Save::ByRename, SafeWriteStep::CreateTemp},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ChangedMeanwhile : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        WriteFileBytes(dir_ / "a.png", kOriginal);
        WriteFileBytes(dir_ / "b.png", kOther);
        WriteFileBytes(other_ / "saved.png", kSaved);
        switch (GetParam().layout) {
            case Layout::Plain:
                path_ = dir_ / "a.png";
                break;
            case Layout::Link:
                ASSERT_EQ(::symlink("a.png", (dir_ / "l.png").c_str()), 0);
                path_ = dir_ / "l.png";
                break;
            case Layout::HardLinked:
                ASSERT_EQ(::mkdir((dir_ / "links").c_str(), 0755), 0);
                ASSERT_EQ(::link((dir_ / "a.png").c_str(), (dir_ / "links/a.png").c_str()), 0);
                path_ = dir_ / "a.png";
                break;
        }
    }

    // Another program saves, as a separate process.
    void SaveMeanwhile() {
        std::string command;
        switch (GetParam().save) {
            case Save::InPlace:
                command = "cp " + other_ / "saved.png" + " " + dir_ / "a.png";
                break;
            case Save::ByRename:
                command = "cp " + other_ / "saved.png" + " " + dir_ / ".a.part && mv " +
                          dir_ / ".a.part" + " " + dir_ / "a.png";
                break;
            case Save::SwitchLink:
                command = "ln -sfn b.png " + dir_ / "l.png";
                break;
        }
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // What each name must hold afterwards: the other program's content where it saved, and
    // every other file as it was.
    void ExpectTheSaveKept() {
        if (GetParam().save == Save::SwitchLink) {
            EXPECT_EQ(ReadFileBytes(dir_ / "b.png"), kOther) << "the link's new file";
            EXPECT_NE(ReadFileBytes(dir_ / "a.png"), kOriginal) << "the file read, fixed";
        } else {
            EXPECT_EQ(ReadFileBytes(dir_ / "a.png"), kSaved);
        }
        if (GetParam().layout == Layout::HardLinked) {
            const Bytes expected = GetParam().save == Save::InPlace ? kSaved : kOriginal;
            EXPECT_EQ(ReadFileBytes(dir_ / "links/a.png"), expected);
        }
        EXPECT_TRUE(TemporaryFiles(dir_.Path()).empty());
    }

    const Bytes kOriginal = SpritePng(40, 30, 1);
    const Bytes kSaved = SpritePng(36, 28, 2);
    const Bytes kOther = SpritePng(24, 24, 3);
    TempDir dir_, other_, scratch_;
    std::string path_;
};

TEST_P(ChangedMeanwhile, TheCommandLineLeavesTheOtherSaveAndSaysSo) {
    TPngCodecRegistration codec;
    InProcessRun run;
    {
        HeldStep held(GetParam().hold);
        std::thread fix([&] { run = RunInProcess({"--json", path_}, scratch_); });
        held.AwaitHeld();
        SaveMeanwhile();
        held.Release();
        fix.join();
    }
    const nlohmann::json report = nlohmann::json::parse(run.out);
    if (GetParam().save == Save::SwitchLink) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(report["files"][0]["outcome"], "fixed");
    } else {
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(": changed while being fixed"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("not written: "), std::string::npos) << run.err;
        EXPECT_EQ(report["files"][0]["outcome"], "not_written");
    }
    ExpectTheSaveKept();
}

TEST_P(ChangedMeanwhile, TheWindowsWriteLeavesTheOtherSave) {
    TPngCodecRegistration codec;
    FileResult result;
    {
        HeldStep held(GetParam().hold);
        std::thread fix([&] { result = FixFile(path_, path_, FixOptions{}); });
        held.AwaitHeld();
        SaveMeanwhile();
        held.Release();
        fix.join();
    }
    if (GetParam().save == Save::SwitchLink) {
        EXPECT_EQ(result.Outcome, FileOutcome::Fixed);
    } else {
        EXPECT_EQ(result.Outcome, FileOutcome::NotWritten);
        EXPECT_EQ(result.Reason, "changed while being fixed");
    }
    ExpectTheSaveKept();
}

INSTANTIATE_TEST_SUITE_P(Saves, ChangedMeanwhile, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ChangedMeanwhile, AFifoPutInThePlaceOfTheFileIsLeftAsOneFoundByTheScan) {
    TPngCodecRegistration codec;
    TempDir dir, scratch;
    WriteFileBytes(dir / "a.png", SpritePng(40, 30, 1));
    InProcessRun run;
    {
        HeldStep held(SafeWriteStep::Rename);
        std::thread fix([&] { run = RunInProcess({"-v", dir / "a.png"}, scratch); });
        held.AwaitHeld();
        ASSERT_EQ(::unlink((dir / "a.png").c_str()), 0);
        ASSERT_EQ(::mkfifo((dir / "a.png").c_str(), 0644), 0);
        held.Release();
        fix.join();
    }
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "a.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // As a run that finds the FIFO there from the start says.
    const InProcessRun found = RunInProcess({"-v", dir / "a.png"}, scratch);
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(run.status, found.status) << run.err;
    EXPECT_EQ(run.err, found.err);
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
}

// With an output folder, a file the fix left as it is gets copied there: the copy must be of
// the file as it was judged, not of a save made after the judgement.
TEST(ChangedMeanwhile, AnOutputCopyOfACleanFileIsOfTheFileAsJudged) {
    TempDir dir, out;
    const Bytes judged = SpritePng(20, 20, 4);
    WriteFileBytes(dir / "a.png", judged);
    FileEntry file;
    file.Path = dir / "a.png";
    file.Output = out / "a.png";
    for (bool savedMeanwhile : {true, false}) {
        SCOPED_TRACE(savedMeanwhile ? "saved meanwhile" : "left alone");
        FileResult result;
        result.Outcome = FileOutcome::Clean;
        struct stat st {};
        ASSERT_EQ(::stat(file.Path.c_str(), &st), 0);
        result.Source = IdentityOf(st);
        if (savedMeanwhile) {
            WriteFileBytes(dir / "a.png", SpritePng(20, 20, 5));
        }
        CopyUnchangedToOutput(file, FixOptions{}, nullptr, result);
        if (savedMeanwhile) {
            EXPECT_EQ(result.Outcome, FileOutcome::NotWritten);
            EXPECT_EQ(result.Reason, "changed while being fixed");
            EXPECT_FALSE(testsupport::PathExists(out / "a.png"));
            WriteFileBytes(dir / "a.png", judged);
        } else {
            EXPECT_EQ(result.Outcome, FileOutcome::Clean) << result.Reason;
            EXPECT_EQ(ReadFileBytes(out / "a.png"), judged);
        }
    }
}

}  // namespace
}  // namespace clitest
