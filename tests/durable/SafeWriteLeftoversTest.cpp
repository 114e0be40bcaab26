// What a writer killed in the middle of a safe write can leave behind, made by hand, and what
// the clean-up makes of it: the file ends as its original or its new content, the leftover
// goes, and nothing that is not ours is touched.
#include "durable/SafeWriteLeftovers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "durable/SafeWriteNames.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

const Bytes kOriginal = {'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'};
const Bytes kNew = {'n', 'e', 'w'};
const Bytes kHalfWritten = {'n', 'e', 'w', ' ', 'b', 'y', 't', 'e', 's'};

TEST(SafeWriteNames, TemporaryNamesAreRecognisedAndTellTheirFile) {
    const struct {
        std::string name;
        bool ours;
        std::string forName;
    } cases[] = {
        {SafeWriteTempName("hero.png", "aB3xY9"), true, "hero.png"},
        {".hero.png.qxtmp-aB3xY9", true, "hero.png"},
        {".a.qxtmp-000000", true, "a"},
        {SafeWriteTempName(std::string(200, 'n'), "zzzzzz"), true, std::string(128, 'n')},
        {".hero.png.qxtmp-aB3xY", false, ""},    // suffix too short
        {".hero.png.qxtmp-aB3xY99", false, ""},  // too long
        {".hero.png.qxtmp-aB3x-9", false, ""},   // not a letter or digit
        {"hero.png.qxtmp-aB3xY9", false, ""},    // not hidden
        {"..qxtmp-aB3xY9", false, ""},           // no name inside
        {".hero.png.tmp-aB3xY9", false, ""},
    };
    for (const auto& c : cases) {
        std::string forName;
        EXPECT_EQ(ParseSafeWriteTempName(c.name, forName), c.ours) << c.name;
        if (c.ours) {
            EXPECT_EQ(forName, c.forName) << c.name;
        }
    }
}

class Leftovers : public ::testing::Test {
protected:
    std::string Temp(const std::string& forName, const char* suffix = "Ab12Cd") {
        return dir_ / SafeWriteTempName(forName, suffix);
    }
    TempDir dir_;
};

TEST_F(Leftovers, NewContentNeverRenamedGoesAndTheFileKeepsItsOriginal) {
    WriteFileBytes(dir_ / "a.png", kOriginal);
    WriteFileBytes(Temp("a.png"), kNew);
    const LeftoverCleanup cleanup = CleanSafeWriteLeftovers(dir_.Path());
    EXPECT_EQ(cleanup.Removed.size(), 1u);
    EXPECT_TRUE(cleanup.Restored.empty());
    EXPECT_EQ(ListFolder(dir_.Path()), std::vector<std::string>{"a.png"});
    EXPECT_EQ(ReadFileBytes(dir_ / "a.png"), kOriginal);
}

TEST_F(Leftovers, ASecondNameOfTheOriginalGoesFirstSoTheFileIsNotTakenForHardLinked) {
    // Killed between linking the original's second name and the rename: the new content and
    // the second name are both there, and the file counts two links.
    WriteFileBytes(dir_ / "a.png", kOriginal);
    WriteFileBytes(Temp("a.png", "Zz00Zz"), kNew);
    ASSERT_EQ(::link((dir_ / "a.png").c_str(), Temp("a.png", "Yy11Yy").c_str()), 0);
    const LeftoverCleanup cleanup = CleanSafeWriteLeftovers(dir_.Path());
    EXPECT_EQ(cleanup.Removed.size(), 2u);
    EXPECT_TRUE(cleanup.Restored.empty()) << "the new content must not be taken for a copy";
    EXPECT_EQ(ListFolder(dir_.Path()), std::vector<std::string>{"a.png"});
    EXPECT_EQ(ReadFileBytes(dir_ / "a.png"), kOriginal);
}

TEST_F(Leftovers, AHalfRewrittenHardLinkedFileIsPutBackFromItsCopyThroughBothNames) {
    WriteFileBytes(dir_ / "a.png", kHalfWritten);
    ASSERT_EQ(::link((dir_ / "a.png").c_str(), (dir_ / "other-name.png").c_str()), 0);
    WriteFileBytes(Temp("a.png"), kOriginal);
    ASSERT_EQ(::chmod(Temp("a.png").c_str(), kCopyComplete), 0);
    const LeftoverCleanup cleanup = CleanSafeWriteLeftovers(dir_.Path());
    EXPECT_EQ(cleanup.Restored, std::vector<std::string>{"a.png"});
    EXPECT_EQ(ReadFileBytes(dir_ / "a.png"), kOriginal);
    EXPECT_EQ(ReadFileBytes(dir_ / "other-name.png"), kOriginal);
    EXPECT_EQ(ListFolder(dir_.Path()), (std::vector<std::string>{"a.png", "other-name.png"}));
}

TEST_F(Leftovers, ACopyThatNeverBecameCompleteOnlyGoesAndTheFileStaysAsItIs) {
    // Killed while the copy of the original was being written: the file was not touched yet.
    WriteFileBytes(dir_ / "a.png", kOriginal);
    ASSERT_EQ(::link((dir_ / "a.png").c_str(), (dir_ / "other-name.png").c_str()), 0);
    WriteFileBytes(Temp("a.png"), {'o', 'l'});
    ASSERT_EQ(::chmod(Temp("a.png").c_str(), kCopyInProgress), 0);
    const LeftoverCleanup cleanup = CleanSafeWriteLeftovers(dir_.Path());
    EXPECT_TRUE(cleanup.Restored.empty());
    EXPECT_EQ(cleanup.Removed.size(), 1u);
    EXPECT_EQ(ReadFileBytes(dir_ / "other-name.png"), kOriginal);
    EXPECT_EQ(ListFolder(dir_.Path()), (std::vector<std::string>{"a.png", "other-name.png"}));
}

TEST_F(Leftovers, ALongNameCutInsideTheTemporaryNameStillFindsItsFile) {
    const std::string name = std::string(150, 'x') + ".png";
    WriteFileBytes(dir_ / name, kHalfWritten);
    ASSERT_EQ(::link((dir_ / name).c_str(), (dir_ / "b.png").c_str()), 0);
    WriteFileBytes(Temp(name), kOriginal);
    ASSERT_EQ(::chmod(Temp(name).c_str(), kCopyComplete), 0);
    EXPECT_EQ(CleanSafeWriteLeftovers(dir_.Path()).Restored, std::vector<std::string>{name});
    EXPECT_EQ(ReadFileBytes(dir_ / "b.png"), kOriginal);
}

TEST_F(Leftovers, OnlyRegularFilesOfOurPatternAreTouched) {
    WriteFileBytes(dir_ / "a.png", kOriginal);
    WriteFileBytes(dir_ / ".a.png.qxtmp-short", kNew);                  // not our pattern
    WriteFileBytes(dir_ / ".notes", kNew);                              // someone's hidden file
    ASSERT_EQ(::mkdir(Temp("a.png", "Dir000").c_str(), 0755), 0);       // a folder
    ASSERT_EQ(::symlink("a.png", Temp("a.png", "Lnk000").c_str()), 0);  // a link
    ASSERT_EQ(::mkfifo(Temp("a.png", "Fifo00").c_str(), 0600), 0);      // a pipe
    const std::vector<std::string> before = ListFolder(dir_.Path());
    const LeftoverCleanup cleanup = CleanSafeWriteLeftovers(dir_.Path());
    EXPECT_TRUE(cleanup.Removed.empty());
    EXPECT_TRUE(cleanup.Restored.empty());
    EXPECT_EQ(ListFolder(dir_.Path()), before);
    EXPECT_EQ(ReadFileBytes(dir_ / "a.png"), kOriginal);
}

TEST_F(Leftovers, AnOrphanWhoseFileIsGoneIsRemoved) {
    WriteFileBytes(Temp("gone.png"), kNew);
    EXPECT_EQ(CleanSafeWriteLeftovers(dir_.Path()).Removed.size(), 1u);
    EXPECT_TRUE(ListFolder(dir_.Path()).empty());
}

}  // namespace
