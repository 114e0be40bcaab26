// The batch state machine driven tick by tick through a recording view, and the steps of the
// per-file callback that need no window.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/BatchDriver.h"
#include "app/PipelineControls.h"
#include "support/BmpFile.h"
#include "support/TestSupport.h"

using testsupport::Bytes;
using testsupport::Make32BitBmp;
using testsupport::TempDir;

namespace {

// Everything the driver shows, in order, as "status:...", "progress:N" or "drops:on/off".
class RecordingView : public BatchView {
public:
    void ShowStatus(const std::string& text) override { events.push_back("status:" + text); }
    void ShowProgress(int32_t position) override {
        events.push_back("progress:" + std::to_string(position));
    }
    void AcceptDrops(bool accept) override { events.push_back(accept ? "drops:on" : "drops:off"); }
    // Counts the reads as well as answering them, so a test can prove on which ticks the driver
    // looks at the key.
    bool EscapeDown() override {
        ++escapeChecks;
        return escapeHeld;
    }

    // Hands over the recorded events and leaves the list empty, so a comparison sees just what
    // happened since the previous Take().
    std::vector<std::string> Take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
    bool escapeHeld = false;
    int escapeChecks = 0;
};

const std::string kSearching = std::string("status:") + kStatusSearching;
const std::string kDone = std::string("status:") + kStatusDone;
const std::string kAborted = std::string("status:") + kStatusAborted;

// view_ must stay declared above driver_, whose constructor takes it: members are built in
// declaration order and destroyed in reverse.
class BatchDriverTest : public ::testing::Test {
protected:
    // Paths that need not exist: the queue keeps image paths without looking.
    static std::vector<std::string> Paths(int count) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back("/nowhere/file" + std::to_string(i) + ".png");
        }
        return paths;
    }

    // Installs the recording callback before the batch starts. The path is recorded before onFile_
    // runs, so a file whose callback throws still appears in processed_. onFile_ is looked up at
    // call time, and processed_ is not cleared here but grows across restarts.
    void Start(const std::vector<std::string>& paths) {
        driver_.FileTask().OnFile = [this](const std::string& path) {
            processed_.push_back(path);
            if (onFile_) {
                onFile_(path);
            }
        };
        driver_.StartBatch(paths, false);
    }

    RecordingView view_;
    BatchDriver driver_{view_};
    std::vector<std::string> processed_;
    std::function<void(const std::string&)> onFile_;
};

TEST_F(BatchDriverTest, StartShowsSearchAndRefusesDrops) {
    Start(Paths(2));
    EXPECT_EQ(view_.Take(), (std::vector<std::string>{kSearching, "progress:0", "drops:off"}));
    EXPECT_EQ(driver_.BatchState(), BatchDriver::Running);
}

// One driver serves all three counts, which also shows that a finished batch leaves it ready for
// another start.
TEST_F(BatchDriverTest, NFilesTakeNTicksAndCompletionShowsOnTheNext) {
    for (int n : {0, 1, 3}) {
        SCOPED_TRACE(n);
        processed_.clear();
        Start(Paths(n));
        view_.Take();
        for (int tick = 1; tick <= n; ++tick) {
            driver_.Timer1Timer();
            EXPECT_EQ(processed_.size(), static_cast<size_t>(tick));
            EXPECT_TRUE(view_.Take().empty());
        }
        // An empty drop still needs one tick to find the queue done.
        if (n == 0) {
            driver_.Timer1Timer();
            EXPECT_TRUE(view_.Take().empty());
        }
        // The tick that handled the last file has already moved the state to Finished. The view
        // hears of it one tick later, so for n = 3 the third tick ends the work and the fourth
        // shows it.
        EXPECT_EQ(driver_.BatchState(), BatchDriver::Finished);
        driver_.Timer1Timer();
        EXPECT_EQ(view_.Take(), (std::vector<std::string>{kDone, "progress:100", "drops:on"}));
        EXPECT_EQ(driver_.BatchState(), BatchDriver::Idle);
        // Completion empties the queue too, so no old path can be handed out again.
        EXPECT_EQ(driver_.FileTask().Files.Count(), 0);
        EXPECT_EQ(processed_, Paths(n));
    }
}

// Escape is looked at after a file has been handled: the second tick still processes file1, then
// stops, and file2 and file3 are never reached.
TEST_F(BatchDriverTest, EscapeHeldAfterAFileStopsTheBatch) {
    Start(Paths(4));
    view_.Take();
    driver_.Timer1Timer();
    view_.escapeHeld = true;
    driver_.Timer1Timer();
    EXPECT_EQ(view_.Take(), (std::vector<std::string>{kAborted, "progress:0", "drops:on"}));
    EXPECT_EQ(driver_.BatchState(), BatchDriver::Idle);
    // With the key released, a further tick must neither resume the stopped batch nor show
    // anything.
    view_.escapeHeld = false;
    driver_.Timer1Timer();
    EXPECT_EQ(processed_, (std::vector<std::string>{Paths(4)[0], Paths(4)[1]}));
    EXPECT_TRUE(view_.Take().empty());
}

// The second tick both empties the queue and sees Escape. The abort must win there, going straight
// to Idle, or a later tick would also report completion.
TEST_F(BatchDriverTest, EscapeOnTheLastFileWinsOverCompletion) {
    Start(Paths(2));
    view_.Take();
    driver_.Timer1Timer();
    view_.escapeHeld = true;
    driver_.Timer1Timer();
    EXPECT_EQ(processed_, Paths(2));
    EXPECT_EQ(view_.Take(), (std::vector<std::string>{kAborted, "progress:0", "drops:on"}));
    EXPECT_EQ(driver_.BatchState(), BatchDriver::Idle);
}

// The counter should rise for a tick that handles a file, and stay put for ticks in the Idle and
// Finished states.
TEST_F(BatchDriverTest, EscapeIsReadOnlyWhileRunning) {
    view_.escapeHeld = true;
    driver_.Timer1Timer();  // idle
    EXPECT_EQ(view_.escapeChecks, 0);
    view_.escapeHeld = false;
    Start(Paths(1));
    driver_.Timer1Timer();
    EXPECT_EQ(view_.escapeChecks, 1);
    view_.escapeHeld = true;
    view_.Take();
    driver_.Timer1Timer();  // finished: completion, whatever Escape does
    EXPECT_EQ(view_.escapeChecks, 1);
    EXPECT_EQ(view_.Take(), (std::vector<std::string>{kDone, "progress:100", "drops:on"}));
}

// The middle file throws std::bad_alloc, which must not escape from the timer handler or use up
// the tick of the file after it.
TEST_F(BatchDriverTest, FileThatThrowsIsSkippedAndTheBatchGoesOn) {
    onFile_ = [](const std::string& path) {
        if (path == Paths(3)[1]) {
            throw std::bad_alloc();
        }
    };
    Start(Paths(3));
    for (int tick = 0; tick < 3; ++tick) {
        driver_.Timer1Timer();
        // The busy mark has to be cleared on the exception path as well. Left set, it would make
        // the following ticks return without work, as a nested tick does.
        EXPECT_FALSE(driver_.TickBusy());
    }
    EXPECT_EQ(processed_, Paths(3));
    driver_.Timer1Timer();
    EXPECT_EQ(view_.events.back(), "drops:on");
    EXPECT_EQ(driver_.BatchState(), BatchDriver::Idle);
}

// Two files are queued so that a nested tick would have something to take: were it let through,
// processed_ would hold two paths after the single outer tick.
TEST_F(BatchDriverTest, TickArrivingDuringATickDoesNothing) {
    bool busyInside = false;
    onFile_ = [&](const std::string&) {
        busyInside = driver_.TickBusy();
        driver_.Timer1Timer();  // as a nested event loop would deliver it
    };
    Start(Paths(2));
    driver_.Timer1Timer();
    EXPECT_TRUE(busyInside);
    EXPECT_EQ(processed_.size(), 1u);
    EXPECT_FALSE(driver_.TickBusy());
}

// Two of three files are done when the new list arrives. An index kept at 2 would lie past the end
// of the one-file list, so the restart must set it back to 0.
TEST_F(BatchDriverTest, DropDuringABatchRestartsTheQueue) {
    Start(Paths(3));
    driver_.Timer1Timer();
    driver_.Timer1Timer();
    Start({"/elsewhere/new.bmp"});
    EXPECT_EQ(driver_.FileTask().NextIndex, 0);
    driver_.Timer1Timer();
    EXPECT_EQ(processed_.back(), "/elsewhere/new.bmp");
    EXPECT_EQ(driver_.BatchState(), BatchDriver::Finished);
}

// The position is read inside the callback, where the current file does not count yet: the last of
// three files shows 2/3, which is 67, not 100.
TEST_F(BatchDriverTest, ProgressShownForEachFileCountsTheFilesBefore) {
    struct Case {
        int count;
        int index;  // files handed out before the one shown
        int32_t position;
    };
    // The halves pin down the rounding: 7 of 40 is 17.5 and gives 17, 7 of 8 is 87.5 and gives 88,
    // and 1 of 200 is 0.5 and gives 0. Neither half-up nor half-to-even on the exact quotient
    // meets all of these rows.
    const Case cases[] = {{40, 7, 17}, {200, 1, 0}, {3, 0, 0}, {3, 1, 33},
                          {3, 2, 67},  {1, 0, 0},   {8, 7, 88}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.count));
        std::vector<int32_t> positions;
        onFile_ = [&](const std::string&) {
            positions.push_back(ProgressPosition(driver_.FileTask().Progress()));
        };
        Start(Paths(c.count));
        for (int tick = 0; tick <= c.index; ++tick) {
            driver_.Timer1Timer();
        }
        ASSERT_EQ(positions.size(), static_cast<size_t>(c.index + 1));
        EXPECT_EQ(positions.back(), c.position);
        // Most cases leave files in the queue, so the batch is stopped before the next case starts
        // its own.
        driver_.StopBatch();
    }
}

TEST(PipelineControlsTest, EditTextsBecomeFilterSettings) {
    struct Case {
        const char* alpha;
        const char* fill;
        bool fillTicked;
        int32_t threshold;
        int32_t fillColor;
    };
    // Text that does not parse counts as 0: a leading blank is accepted, a trailing one is not,
    // and hex digits need a $, 0x or x prefix. An unticked box gives -1 whatever its text says,
    // and a ticked box with $FFFFFFFF or -1 gives the same value.
    const Case cases[] = {
        {"", "$000000", false, 0, -1},
        {"abc", "$FF8000", false, 0, -1},
        {" 128", "$FF8000", true, 128, 0xFF8000},
        {"128 ", "0xff8000", true, 0, 0xFF8000},
        {"-5", "xFF8000", true, -5, 0xFF8000},
        {"$80", "16744448", true, 128, 0xFF8000},
        {"0", "FF8000", true, 0, 0},
        {"0", "$FFFFFFFF", true, 0, -1},
        {"0", "-1", true, 0, -1},
        {"0", "", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.alpha) + " / " + c.fill);
        PipelineControls controls;
        controls.AlphaText = c.alpha;
        controls.ColorFillText = c.fill;
        controls.ColorFillChecked = c.fillTicked;
        const FilterSettings settings = FilterSettingsFromControls(controls);
        EXPECT_EQ(settings.Threshold, c.threshold);
        EXPECT_EQ(settings.FillColor, c.fillColor);
        EXPECT_TRUE(settings.Average);
    }
}

// Only the slash separates folders, so a backslash and a drive letter remain part of the name
// shown.
TEST(PipelineControlsTest, StatusShowsTheFileNameOnly) {
    EXPECT_EQ(ProcessingStatusText("/home/u/art/Icon.BMP"), "処理：Icon.BMP");
    EXPECT_EQ(ProcessingStatusText("/home/u/C:\\x.png"), "処理：C:\\x.png");
    EXPECT_EQ(ProcessingStatusText("plain.png"), "処理：plain.png");
}

TEST(PipelineControlsTest, DispatchRunsTheBitmapBranchForAnyLetterCase) {
    TempDir dir;
    // Opaque red, a clear pixel, blue at alpha 10: the clear one takes their average.
    const Bytes before = Make32BitBmp(3, 1, {0xFFFF0000u, 0x00000000u, 0x0A0000FFu});
    // Red and blue each average 255 and 0 to 127, or 0x7F. The faint blue pixel weighs as much as
    // the opaque red one, and the filled pixel keeps alpha 0.
    const Bytes expected = Make32BitBmp(3, 1, {0xFFFF0000u, 0x007F007Fu, 0x0A0000FFu});
    // other.txt holds the same bitmap bytes, which shows that the extension and not the content
    // selects the branch.
    for (const char* name : {"Icon.BMP", "lower.bmp", "other.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        testsupport::WriteFileBytes(path, before);
        DispatchFile(path, PipelineControls());
        EXPECT_EQ(testsupport::ReadFileBytes(path),
                  std::strcmp(name, "other.txt") == 0 ? before : expected);
    }
}

}  // namespace
