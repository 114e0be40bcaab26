/*
 * Passes staged files from the workers to the committing thread under one mutex. Add gathers them
 * into a filling batch, and full batches move to a queue that Take empties.
 */
#include "app/cli/StagedBatches.h"

void StagedBatches::HandOverFilling() {
    full_.push_back(std::move(filling_));
    // A moved-from vector has no promised content, so it is emptied explicitly.
    filling_.clear();
    fillingBytes_ = 0;
}

void StagedBatches::Add(StagedFile file) {
    std::unique_lock lock(mutex_);
    // Keeps full_ to one batch at most. The wait releases the mutex, so Take can make room.
    changed_.wait(lock, [&] { return full_.empty(); });
    if (filling_.empty()) {
        fillingSince_ = std::chrono::steady_clock::now();
    }
    // The size is read before the next line moves the file away.
    fillingBytes_ += file.Staged.Size();
    filling_.push_back(std::move(file));
    if (filling_.size() >= kBatchFiles || fillingBytes_ >= kBatchBytes) {
        HandOverFilling();
        changed_.notify_all();
    }
}

bool StagedBatches::Take(std::vector<StagedFile>& batch) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!filling_.empty() && full_.empty() &&
            (closed_ || std::chrono::steady_clock::now() - fillingSince_ >= kBatchWait)) {
            HandOverFilling();
        }
        if (!full_.empty()) {
            batch = std::move(full_.front());
            full_.pop_front();
            changed_.notify_all();
            return true;
        }
        // Looked at only after the hand-over above, so a partly filled batch still goes out after
        // Close.
        if (closed_) {
            return false;
        }
        if (filling_.empty()) {
            changed_.wait(lock);
        } else {
            changed_.wait_until(lock, fillingSince_ + kBatchWait);
        }
    }
}

void StagedBatches::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}
