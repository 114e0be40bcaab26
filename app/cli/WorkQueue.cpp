#include "app/cli/WorkQueue.h"

#include <chrono>

#include "app/cli/StopSignals.h"

WorkQueue::WorkQueue(const std::vector<FileEntry>& files, std::vector<std::vector<size_t>> groups,
                     FixOne fix)
    : files_(files),
      groups_(std::move(groups)),
      fix_(std::move(fix)),
      results_(files.size()),
      done_(files.size(), 0) {}

void WorkQueue::Start(unsigned workers) {
    std::lock_guard lock(mutex_);
    running_ = workers;
    for (unsigned i = 0; i < workers; ++i) {
        workers_.emplace_back([this] { Work(); });
    }
}

bool WorkQueue::WaitForProgress(int milliseconds) {
    std::unique_lock lock(mutex_);
    const size_t seen = finished_;
    changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                      [&] { return finished_ != seen || running_ == 0; });
    return running_ == 0;
}

void WorkQueue::Finish() {
    workers_.clear();  // joins
}

WorkQueue::Snapshot WorkQueue::Progress() {
    std::lock_guard lock(mutex_);
    return Snapshot{finished_, current_};
}

bool WorkQueue::IsDone(size_t index) {
    std::lock_guard lock(mutex_);
    return done_[index] != 0;
}

// A stop request is looked at before each group and before each file of a group, so a
// signal lets the files in hand finish and starts nothing new.
bool WorkQueue::TakeGroup(size_t& group) {
    std::lock_guard lock(mutex_);
    if (StopSignal() != 0 || nextGroup_ == groups_.size()) {
        return false;
    }
    group = nextGroup_++;
    return true;
}

void WorkQueue::Work() {
    size_t group = 0;
    while (TakeGroup(group)) {
        for (size_t index : groups_[group]) {
            {
                std::lock_guard lock(mutex_);
                if (StopSignal() != 0) {
                    break;
                }
                current_ = files_[index].Path;
            }
            FileResult result = fix_(files_[index]);
            std::lock_guard lock(mutex_);
            results_[index] = std::move(result);
            done_[index] = 1;
            ++finished_;
            changed_.notify_all();
        }
    }
    std::lock_guard lock(mutex_);
    --running_;
    changed_.notify_all();
}
