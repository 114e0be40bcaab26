#include "app/BatchDriver.h"

const char* const kStatusSearching = "ファイルサーチ中";
const char* const kStatusProcessing = "処理：%s";
const char* const kStatusDone = "完了";
const char* const kStatusAborted = "中断しました";

namespace {

// Clears the busy flag however the tick ends, so one failing file cannot stall every later
// tick.
class TickBusyScope {
public:
    explicit TickBusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~TickBusyScope() { busy_ = false; }
    TickBusyScope(const TickBusyScope&) = delete;
    TickBusyScope& operator=(const TickBusyScope&) = delete;

private:
    bool& busy_;
};

}  // namespace

void BatchDriver::StartBatch(const std::vector<std::string>& paths, bool includeSubFolders) {
    view_.ShowStatus(kStatusSearching);
    view_.ShowProgress(0);
    batchState_ = Running;
    try {
        fileTask_.Start(paths, includeSubFolders);
    } catch (...) {
        // Running out of memory while scanning leaves nothing sensible to work on: the batch
        // then ends as an empty one would.
        fileTask_.Clear();
    }
    view_.AcceptDrops(false);
}

void BatchDriver::StopBatch() {
    batchState_ = Idle;
    fileTask_.Clear();
    view_.AcceptDrops(true);
}

void BatchDriver::Timer1Timer() {
    if (batchState_ == Idle || tickBusy_) {
        return;
    }
    TickBusyScope busy(tickBusy_);
    if (batchState_ == Running) {
        ProcessTickFile();
        if (fileTask_.IsDone()) {
            batchState_ = Finished;
        }
        // Escape is read after the file, so a hold that covers the last file still aborts.
        if (view_.EscapeDown()) {
            view_.ShowStatus(kStatusAborted);
            view_.ShowProgress(0);
            StopBatch();
        }
    } else if (batchState_ == Finished) {
        view_.ShowStatus(kStatusDone);
        view_.ShowProgress(100);
        StopBatch();
    }
}

void BatchDriver::ProcessTickFile() {
    try {
        fileTask_.ProcessNext();
    } catch (...) {
        // The pipeline absorbs every expected failure itself; what still escapes (memory
        // exhaustion on a huge image) costs only this file. The queue has already moved past
        // it, and the batch goes on with the next one.
    }
}
