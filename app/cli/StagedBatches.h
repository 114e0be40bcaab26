// Files whose new content waits, written and on its way to the disk, in a temporary file
// (durable/StagedReplacement.h), gathered into batches that one committing thread makes
// durable together and renames. A batch is handed over when it holds kBatchFiles files or
// kBatchBytes bytes, when it has waited kBatchWait, and at the end. Workers add files from any
// thread; one thread takes batches.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "app/fix/FileOutcome.h"
#include "durable/StagedReplacement.h"

struct StagedFile {
    size_t Index = 0;   // the entry of the run
    FileResult Result;  // provisional until the batch is committed
    StagedReplacement Staged;
};

class StagedBatches {
public:
    // Each staged file holds two descriptors until it is committed: with the batch being
    // committed, one full batch waiting and one filling, a run holds under 400 of them.
    static constexpr size_t kBatchFiles = 64;
    static constexpr uint64_t kBatchBytes = uint64_t{32} << 20;
    static constexpr std::chrono::milliseconds kBatchWait{200};

    // Adds a file; waits while a full batch already waits for the committing thread.
    void Add(StagedFile file);
    // Waits for the next batch for the committing thread: a full one, or one whose first file
    // has waited kBatchWait, or after Close whatever is left. False once closed and empty.
    bool Take(std::vector<StagedFile>& batch);
    // No file will be added any more.
    void Close();

private:
    void HandOverFilling();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<StagedFile>> full_;
    std::vector<StagedFile> filling_;
    uint64_t fillingBytes_ = 0;
    std::chrono::steady_clock::time_point fillingSince_;
    bool closed_ = false;
};
