// The work queue when a thread cannot be made: the files already in hand are finished, nothing
// new starts, and the queue says why, whichever thread failed.
#include "app/cli/WorkQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <system_error>

namespace {

std::vector<FileEntry> Entries(size_t count) {
    std::vector<FileEntry> files(count);
    for (size_t i = 0; i < count; ++i) {
        files[i].Path = "file" + std::to_string(i);
    }
    return files;
}

std::vector<std::vector<size_t>> OneGroupEach(size_t count) {
    std::vector<std::vector<size_t>> groups(count);
    for (size_t i = 0; i < count; ++i) {
        groups[i] = {i};
    }
    return groups;
}

TEST(WorkQueue, AThreadThatCannotBeMadeEndsTheRunAfterTheFilesInHand) {
    // Thread 0 commits staged files; threads 1 and up are workers.
    for (int failing : {0, 1, 2}) {
        SCOPED_TRACE("thread " + std::to_string(failing) + " cannot be made");
        const std::vector<FileEntry> files = Entries(10);
        std::latch firstFileInHand(1);
        std::latch startReturned(1);
        std::atomic<bool> first{true};
        int made = 0;
        auto start = [&](std::function<void()> body) {
            if (made++ == failing) {
                if (failing == 2) {
                    firstFileInHand.wait();  // the first worker holds a file when this one fails
                }
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::jthread(std::move(body));
        };
        WorkQueue queue(
            files, OneGroupEach(files.size()),
            [&](const FileEntry&, StagedReplacement*) {
                if (first.exchange(false)) {
                    firstFileInHand.count_down();
                    startReturned.wait();
                }
                FileResult result;
                result.Outcome = FileOutcome::Clean;
                return result;
            },
            {}, start);
        EXPECT_FALSE(queue.Start(3));
        startReturned.count_down();
        EXPECT_NE(queue.StartError().find("Resource temporarily unavailable"), std::string::npos)
            << queue.StartError();
        while (!queue.WaitForProgress(100)) {
        }
        queue.Finish();
        size_t done = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            done += queue.IsDone(i) ? 1 : 0;
        }
        EXPECT_EQ(done, failing == 2 ? 1u : 0u) << "only the file in hand was finished";
    }
}

}  // namespace
