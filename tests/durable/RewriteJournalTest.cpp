// Where the journal of rewrites in place lives, and that a rewrite in place leaves no entry
// behind once it has ended, well or badly.
#include "durable/RewriteJournal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "durable/SafeFileWriter.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;
using testsupport::ListFolder;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// XDG_STATE_HOME counts only when it is an absolute path; otherwise the folder falls back to
// .local/state under HOME. When HOME is not absolute either, the result is empty.
TEST(RewriteJournal, LivesInTheUsersStateFolder) {
    const struct {
        const char* xdgStateHome;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/x/state", "/home/u", "/x/state/quillarex-alpha/rewrites"},
        {"", "/home/u", "/home/u/.local/state/quillarex-alpha/rewrites"},
        {"relative/state", "/home/u", "/home/u/.local/state/quillarex-alpha/rewrites"},
        {"", "", ""},
        {"", "relative", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RewriteJournalFolder(c.xdgStateHome, c.home), c.folder)
            << "XDG_STATE_HOME=" << c.xdgStateHome << " HOME=" << c.home;
    }
}

// Points XDG_STATE_HOME at a temporary folder for each test, so entries land there and not in the
// real state folder of whoever runs the tests.
class JournalOfThisTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_STATE_HOME");
        // Copied before setenv, which may invalidate the pointer getenv returned. had_ keeps an
        // unset variable apart from an empty one, so TearDown can restore either.
        saved_ = old ? old : "";
        had_ = old != nullptr;
        ::setenv("XDG_STATE_HOME", state_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (had_) {
            ::setenv("XDG_STATE_HOME", saved_.c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
    }
    // Joins the names into one string, so an empty result means no entries.
    std::string Entries() const {
        std::string names;
        for (const std::string& name : ListFolder(state_ / "quillarex-alpha/rewrites")) {
            names += name + " ";
        }
        return names;
    }
    TempDir state_, dir_;
    std::string saved_;
    bool had_ = false;
};

TEST_F(JournalOfThisTest, ARewriteInPlaceRecordsItselfWhileItWritesAndRemovesTheEntryAtItsEnd) {
    WriteFileBytes(dir_ / "a.png", Bytes(3000, 'o'));
    // The second name makes the file hard linked. Reading b.png at the end shows that the shared
    // file itself was rewritten, not just a.png pointed at a new one.
    ASSERT_EQ(::link((dir_ / "a.png").c_str(), (dir_ / "b.png").c_str()), 0);
    std::string duringWrite;
    SetSafeWriteFaultHook([&](SafeWriteStep step) {
        if (step == SafeWriteStep::Write && duringWrite.empty()) {
            duringWrite = "(copy) ";  // the copy's own write comes first
        } else if (step == SafeWriteStep::Write) {
            // Listed during each write after the copy's, so the last such write decides what is
            // kept.
            duringWrite = Entries();
        }
        return true;
    });
    const Bytes content(5000, 'n');
    EXPECT_TRUE(ReplaceFileContents(dir_ / "a.png", content.data(), content.size()));
    // The hook holds references to this test's locals, so it must be cleared before they go out of
    // scope.
    SetSafeWriteFaultHook(nullptr);
    // Had no write followed the copy's, the string would still be "(copy) " and fail here.
    EXPECT_EQ(duringWrite.rfind("rewrite-", 0), 0u) << duringWrite;
    EXPECT_EQ(Entries(), "");
    EXPECT_EQ(testsupport::ReadFileBytes(dir_ / "b.png"), content);
}

TEST_F(JournalOfThisTest, ARewriteThatFailsAndPutsTheFileBackLeavesNoEntry) {
    WriteFileBytes(dir_ / "a.png", Bytes(3000, 'o'));
    ASSERT_EQ(::link((dir_ / "a.png").c_str(), (dir_ / "b.png").c_str()), 0);
    int flushes = 0;
    SetSafeWriteFaultHook([&](SafeWriteStep step) {
        // Only FlushFile steps are counted: the first passes, the second and any later one fail,
        // and other steps go through.
        return step != SafeWriteStep::FlushFile || ++flushes < 2;  // the file's own flush fails
    });
    const Bytes content(5000, 'n');
    EXPECT_FALSE(ReplaceFileContents(dir_ / "a.png", content.data(), content.size()));
    SetSafeWriteFaultHook(nullptr);
    EXPECT_EQ(Entries(), "");
    // The old bytes are back under the other name too, and the folder listing shows that no copy
    // stayed behind.
    EXPECT_EQ(testsupport::ReadFileBytes(dir_ / "b.png"), Bytes(3000, 'o'));
    EXPECT_EQ(ListFolder(dir_.Path()), (std::vector<std::string>{"a.png", "b.png"}));
}

}  // namespace
