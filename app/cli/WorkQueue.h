// Runs the per-file fix over the files of a run on N worker threads. Each group of entries
// (see GroupSameFiles) goes to one worker, which works through it in order; results land at
// their entry's index, so what is reported does not depend on the number of workers. A new
// content the fix stages (durable/StagedReplacement.h) is committed in batches by a thread of
// the queue's own (StagedBatches.h), and its file is done once that is over. The fix it is
// given runs on the workers, several at once; the thread that made the queue drives it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/FileList.h"
#include "app/cli/StagedBatches.h"
#include "app/fix/FileOutcome.h"

class WorkQueue {
public:
    // The fix of one file. staged is null where the file must be written on the spot (a group
    // of entries naming one file: each must see the one before it written); otherwise a new
    // content may be staged into it.
    using FixOne = std::function<FileResult(const FileEntry&, StagedReplacement* staged)>;
    // Makes a staged file's result final once its batch is committed (FinishStagedFix when
    // none is given). Runs on the committing thread.
    using FinishOne = std::function<void(const FileEntry&, const StagedReplacement&, FileResult&)>;
    // Makes a thread that runs the function; throws std::system_error when none can be made,
    // as std::jthread does (which the default uses). A seam for tests.
    using StartThread = std::function<std::jthread(std::function<void()>)>;

    WorkQueue(const std::vector<FileEntry>& files, std::vector<std::vector<size_t>> groups,
              FixOne fix, FinishOne finish = {}, StartThread startThread = {});
    ~WorkQueue();

    // Starts the committing thread and the workers and returns at once. False when a thread
    // could not be made: then no new file starts, the threads that did start finish the files
    // in hand, and StartError() says why.
    bool Start(unsigned workers);
    const std::string& StartError() const { return startError_; }
    // Waits up to the given time for any file to finish; true once every file in hand is done
    // and every thread has ended its work.
    bool WaitForProgress(int milliseconds);
    // Joins the threads.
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
    void Commit();
    bool TakeGroup(size_t& group);
    bool ShouldStop() const;  // under the lock
    void Record(size_t index, FileResult result);
    void WorkerEnded();

    const std::vector<FileEntry>& files_;
    std::vector<std::vector<size_t>> groups_;
    FixOne fix_;
    FinishOne finish_;
    StartThread startThread_;
    std::vector<FileResult> results_;
    std::vector<char> done_;
    StagedBatches batches_;

    std::mutex mutex_;
    std::condition_variable changed_;
    size_t nextGroup_ = 0;
    size_t finished_ = 0;
    unsigned running_ = 0;  // workers and the committing thread not yet ended
    unsigned workers_ = 0;  // workers not yet ended
    std::string current_;
    std::string startError_;
    bool startFailed_ = false;
    std::vector<std::jthread> threads_;
};
