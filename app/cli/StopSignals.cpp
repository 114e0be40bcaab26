#include "app/cli/StopSignals.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> stopSignal{0};
std::atomic<int> stopCount{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free state");

void RecordStop(int signal) {
    int none = 0;
    // The first signal decides the exit status; a second one asks to end at once.
    stopSignal.compare_exchange_strong(none, signal);
    stopCount.fetch_add(1);
}

}  // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = RecordStop;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a write in progress goes on to its end rather than failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() {
    return stopSignal.load();
}

bool EndAtOnceRequested() {
    return stopCount.load() >= 2;
}
