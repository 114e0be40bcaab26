// Runs the per-file fix over the files of a run on N worker threads. Each group of entries
// (see GroupSameFiles) goes to one worker, which works through it in order; results land at
// their entry's index, so what is reported does not depend on the number of workers. The fix
// it is given runs on the workers, several at once; the thread that made the queue drives it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/FileList.h"
#include "app/fix/FileOutcome.h"

class WorkQueue {
public:
    using FixOne = std::function<FileResult(const FileEntry&)>;

    WorkQueue(const std::vector<FileEntry>& files, std::vector<std::vector<size_t>> groups,
              FixOne fix);

    // Starts the workers and returns at once.
    void Start(unsigned workers);
    // Waits up to the given time for any file to finish; true once every worker has ended.
    bool WaitForProgress(int milliseconds);
    // Joins the workers.
    void Finish();

    // Under the lock: what has happened so far.
    struct Snapshot {
        size_t finished = 0;
        std::string current;  // the file most recently started
    };
    Snapshot Progress();
    // True for the entries whose result is in.
    bool IsDone(size_t index);
    // The result of an entry for which IsDone has given true, on the thread that asked: it is
    // read without the lock, which is safe only because a result is never written again once
    // it is in. For any other entry the read would race with its worker.
    const FileResult& Result(size_t index) const { return results_[index]; }

private:
    void Work();
    bool TakeGroup(size_t& group);

    const std::vector<FileEntry>& files_;
    std::vector<std::vector<size_t>> groups_;
    FixOne fix_;
    std::vector<FileResult> results_;
    std::vector<char> done_;

    std::mutex mutex_;
    std::condition_variable changed_;
    size_t nextGroup_ = 0;
    size_t finished_ = 0;
    unsigned running_ = 0;
    std::string current_;
    std::vector<std::jthread> workers_;
};
