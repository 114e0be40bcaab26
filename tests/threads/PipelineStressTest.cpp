// Many threads running the per-file pipeline at once over a mixed folder of real files, checked
// byte for byte against one thread's run over a copy of the same files. The one-thread results
// are checked in turn: files the tool leaves alone keep their bytes, and every rewritten PNG,
// decoded by libpng, shows the source's visible pixels and alpha unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/PipelineControls.h"
#include "platform/Gdi.h"
#include "platform/GdiObjects.h"
#include "platform/PixelMemory.h"
#include "png/PngCodecRegistration.h"
#include "support/LibpngReader.h"
#include "support/TestSupport.h"
#include "threads/MixedFiles.h"

namespace {

using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using threadtest::Expect;
using threadtest::MixedFile;
using threadtest::MixedFiles;

constexpr unsigned kThreads = 8;
constexpr int kCopiesPerRound = 2;
// Sanitizers already see every unordered access of a run; without them more rounds give a race
// more chances to change a result.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 2;
#else
constexpr int kRounds = 5;
#endif

// The codec registers before any worker starts and stays registered.
void StartCodecOnce() {
    static TPngCodecRegistration codec;
}

// Every other file with a threshold and a fill colour at another level, so both ways through
// the filter and two encoder levels run side by side.
const PipelineControls& ControlsFor(size_t fileIndex) {
    static const PipelineControls plain;
    static const PipelineControls filling = [] {
        PipelineControls controls;
        controls.AlphaText = "128";
        controls.ColorFillChecked = true;
        controls.ColorFillText = "$FF00FF";
        controls.TrackLevel = 1;
        return controls;
    }();
    return fileIndex % 2 == 0 ? plain : filling;
}

int ThresholdFor(size_t fileIndex) {
    return fileIndex % 2 == 0 ? 0 : 128;
}

struct Job {
    std::string path;
    size_t fileIndex;
};

// All threads start together and take the next job until none is left.
void RunOnThreads(const std::vector<Job>& jobs) {
    std::atomic<size_t> next = 0;
    std::latch start(kThreads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < kThreads; ++t) {
        workers.emplace_back([&] {
            start.arrive_and_wait();
            for (size_t i = next++; i < jobs.size(); i = next++) {
                DispatchFile(jobs[i].path, ControlsFor(jobs[i].fileIndex));
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
}

// The source's visible pixels (alpha at or above the threshold, and above 0) keep colour and
// alpha; all others end fully transparent.
void ExpectVisiblePixelsKept(const MixedFile& source, const Bytes& result, int threshold) {
    testsupport::LibpngPicture before;
    testsupport::LibpngPicture after;
    ASSERT_TRUE(DecodeWithLibpng(source.bytes, before));
    std::string error;
    ASSERT_TRUE(DecodeWithLibpng(result, after, &error)) << error;
    ASSERT_EQ(after.colorType, 6);
    ASSERT_EQ(after.bitDepth, 8);
    ASSERT_EQ(after.interlace, 0);
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    for (uint32_t y = 0; y < before.height; ++y) {
        for (uint32_t x = 0; x < before.width; ++x) {
            const testsupport::Rgba was = before.At(x, y);
            const testsupport::Rgba now = after.At(x, y);
            if (was.a > 0 && was.a >= threshold) {
                ASSERT_EQ(now, was) << source.name << " at " << x << "," << y;
            } else {
                ASSERT_EQ(now.a, 0) << source.name << " at " << x << "," << y;
            }
        }
    }
}

bool IsPng(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
}

// One thread over the whole set: what every threaded run must give.
std::vector<Bytes> OneThreadResults() {
    const std::vector<MixedFile>& files = MixedFiles();
    TempDir folder;
    threadtest::WriteMixedFiles(folder.Path(), "");
    std::vector<Bytes> results;
    for (size_t i = 0; i < files.size(); ++i) {
        DispatchFile(folder / files[i].name, ControlsFor(i));
        results.push_back(ReadFileBytes(folder / files[i].name));
    }
    return results;
}

TEST(ManyThreads, PipelineGivesEveryFileAsOneThreadDoes) {
    StartCodecOnce();
    const std::vector<MixedFile>& files = MixedFiles();
    const std::vector<Bytes> expected = OneThreadResults();
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        if (files[i].expect == Expect::Untouched) {
            EXPECT_EQ(expected[i], files[i].bytes) << "a file the tool leaves alone was changed";
        } else {
            EXPECT_NE(expected[i], files[i].bytes) << "a file the tool fixes was left as it was";
            if (IsPng(files[i].name)) {
                ExpectVisiblePixelsKept(files[i], expected[i], ThresholdFor(i));
            }
        }
    }

    const size_t handlesBefore = LiveGdiObjectCount();
    const size_t liveBefore = LargePixelMemoryUse().live;
    for (int round = 0; round < kRounds; ++round) {
        TempDir folder;
        std::vector<Job> jobs;
        std::vector<std::string> names;
        for (int copy = 0; copy < kCopiesPerRound; ++copy) {
            const std::string prefix = "copy" + std::to_string(copy) + "-";
            threadtest::WriteMixedFiles(folder.Path(), prefix);
            for (size_t i = 0; i < files.size(); ++i) {
                names.push_back(prefix + files[i].name);
            }
        }
        // A different order each round, so that other files meet the large ones.
        std::vector<size_t> order(names.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(round) + 1));
        for (size_t n : order) {
            jobs.push_back({folder / names[n], n % files.size()});
        }
        RunOnThreads(jobs);

        for (const Job& job : jobs) {
            EXPECT_EQ(ReadFileBytes(job.path), expected[job.fileIndex])
                << job.path << " differs from the one-thread result in round " << round;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(testsupport::ListFolder(folder.Path()), names)
            << "files missing or temporary files left in round " << round;
    }
    EXPECT_EQ(LiveGdiObjectCount(), handlesBefore) << "drawing-layer handles leaked";
    EXPECT_EQ(LargePixelMemoryUse().live, liveBefore) << "large pixel buffers leaked";
}

}  // namespace
