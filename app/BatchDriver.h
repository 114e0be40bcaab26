// The timer-driven batch: a drop fills the queue, every tick hands one file to the queue's
// callback, and the tick after the last file (or the first one that finds Escape held) shows
// the outcome and makes the window accept drops again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/BatchView.h"
#include "app/TFileTask.h"

// The status texts of a batch.
extern const char* const kStatusSearching;
extern const char* const kStatusProcessing;  // a format: "%s" is the file name
extern const char* const kStatusDone;
extern const char* const kStatusAborted;

class BatchDriver {
public:
    enum : int32_t { Idle = 0, Running = 1, Finished = 2 };

    explicit BatchDriver(BatchView& view) : view_(view) {}
    BatchDriver(const BatchDriver&) = delete;
    BatchDriver& operator=(const BatchDriver&) = delete;

    // Scans the paths synchronously, then runs; the window refuses drops until the batch ends.
    void StartBatch(const std::vector<std::string>& paths, bool includeSubFolders);
    void StopBatch();
    void Timer1Timer();

    int32_t BatchState() const { return batchState_; }
    bool TickBusy() const { return tickBusy_; }
    TFileTask& FileTask() { return fileTask_; }
    const TFileTask& FileTask() const { return fileTask_; }

private:
    void ProcessTickFile();

    BatchView& view_;
    TFileTask fileTask_;
    int32_t batchState_ = Idle;
    bool tickBusy_ = false;
};
