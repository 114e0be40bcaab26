/*
 * Fixes groups of files on worker threads and commits staged content on one more thread. A worker
 * records a result at once unless the fix staged something; then the file goes through batches_ to
 * Commit, which finishes and records it. The counts and done marks are shared under mutex_. The
 * last worker to end closes the batches, which lets the committing thread end too.
 */
#include "app/cli/WorkQueue.h"

#include <chrono>
#include <system_error>

#include "app/cli/StopSignals.h"
#include "app/fix/FileFix.h"

namespace {

std::jthread StartThreadNormally(std::function<void()> body) {
    return std::jthread(std::move(body));
}

void FinishFixNormally(const FileEntry&, const StagedReplacement& staged, FileResult& result) {
    FinishStagedFix(staged, result);
}

}  // namespace

// files is kept by reference and must outlive the queue. The results get their full size here, so
// no later growth moves them under a reader of Result.
WorkQueue::WorkQueue(const std::vector<FileEntry>& files, std::vector<std::vector<size_t>> groups,
                     FixOne fix, FinishOne finish, StartThread startThread)
    : files_(files),
      groups_(std::move(groups)),
      fix_(std::move(fix)),
      finish_(finish ? std::move(finish) : FinishFixNormally),
      startThread_(startThread ? std::move(startThread) : StartThreadNormally),
      results_(files.size()),
      done_(files.size(), 0) {}

// Joining does not ask the workers to stop: without a signal or a failed start, this waits for all
// the groups.
WorkQueue::~WorkQueue() {
    Finish();
}

// Each thread is counted before it is made and uncounted if it cannot be: the count never
// reaches 0 while a thread that may still stage files is running.
bool WorkQueue::Start(unsigned workers) {
    // Runs workers + 1 times: thread 0 commits, and it comes first so that a worker waiting in Add
    // has a thread to make room.
    for (unsigned i = 0; i <= workers; ++i) {
        const bool committer = i == 0;
        {
            std::lock_guard lock(mutex_);
            ++running_;
            workers_ += committer ? 0 : 1;
        }
        try {
            threads_.push_back(committer ? startThread_([this] { Commit(); })
                                         : startThread_([this] { Work(); }));
        } catch (const std::system_error& error) {
            std::lock_guard lock(mutex_);
            --running_;
            workers_ -= committer ? 0 : 1;
            startError_ = error.what();
            // Set under the lock because workers already running read it in ShouldStop.
            startFailed_ = true;
            break;
        }
    }
    bool noWorker = false;
    {
        std::lock_guard lock(mutex_);
        // Also true when the workers have already ended; closing again only sets the same flag.
        noWorker = workers_ == 0;
        changed_.notify_all();
    }
    if (noWorker) {
        batches_.Close();  // nothing will be staged: a committing thread ends at once
    }
    return !startFailed_;
}

bool WorkQueue::WaitForProgress(int milliseconds) {
    std::unique_lock lock(mutex_);
    // Taken on entry, so a file that finished between two calls does not cut this wait short.
    const size_t seen = finished_;
    changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                      [&] { return finished_ != seen || running_ == 0; });
    return running_ == 0;
}

void WorkQueue::Finish() {
    threads_.clear();  // joins
}

WorkQueue::Snapshot WorkQueue::Progress() {
    std::lock_guard lock(mutex_);
    return Snapshot{finished_, current_};
}

bool WorkQueue::IsDone(size_t index) {
    std::lock_guard lock(mutex_);
    return done_[index] != 0;
}

bool WorkQueue::ShouldStop() const {
    return startFailed_ || StopSignal() != 0;
}

// A stop request is looked at before each group and before each file of a group, so a
// signal lets the files in hand finish and starts nothing new.
bool WorkQueue::TakeGroup(size_t& group) {
    std::lock_guard lock(mutex_);
    if (ShouldStop() || nextGroup_ == groups_.size()) {
        return false;
    }
    group = nextGroup_++;
    return true;
}

void WorkQueue::Record(size_t index, FileResult result) {
    std::lock_guard lock(mutex_);
    // The result goes in before its done mark, under one lock, so whoever sees the mark sees the
    // whole result.
    results_[index] = std::move(result);
    done_[index] = 1;
    ++finished_;
    changed_.notify_all();
}

void WorkQueue::Work() {
    size_t group = 0;
    while (TakeGroup(group)) {
        const bool alone = groups_[group].size() == 1;
        for (size_t index : groups_[group]) {
            {
                std::lock_guard lock(mutex_);
                if (ShouldStop()) {
                    // Leaves only this group; TakeGroup then sees the same lasting stop and
                    // returns false. The group's remaining entries stay not done.
                    break;
                }
                current_ = files_[index].Path;
            }
            StagedFile file;
            file.Index = index;
            file.Result = fix_(files_[index], alone ? &file.Staged : nullptr);
            // A staged file is not recorded here, since its result is provisional until Commit has
            // dealt with it.
            if (file.Staged.Pending()) {
                batches_.Add(std::move(file));
            } else {
                Record(index, std::move(file.Result));
            }
        }
    }
    WorkerEnded();
}

// The last worker to end closes the batches: the committing thread then commits what is left.
void WorkQueue::WorkerEnded() {
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        // The committing thread has its own count in running_, so the last worker's end alone does
        // not report the run as over.
        --running_;
        last = --workers_ == 0;
        changed_.notify_all();
    }
    if (last) {
        batches_.Close();
    }
}

void WorkQueue::Commit() {
    std::vector<StagedFile> batch;
    while (batches_.Take(batch)) {
        // These pointers lead into batch, which must not be resized before the commit and the
        // finish loop are through.
        std::vector<StagedReplacement*> staged;
        for (StagedFile& file : batch) {
            staged.push_back(&file.Staged);
        }
        CommitStagedBatch(staged);
        for (StagedFile& file : batch) {
            finish_(files_[file.Index], file.Staged, file.Result);
            Record(file.Index, std::move(file.Result));
        }
    }
    // Reached only once the batches are closed and empty, so when running_ falls to 0 every staged
    // file has its result recorded.
    std::lock_guard lock(mutex_);
    --running_;
    changed_.notify_all();
}
