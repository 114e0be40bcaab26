#include "durable/DeferredClose.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr size_t kClosingThreads = 4;
// Past this many waiting, the caller closes its own: the wait then slows the writer instead of
// piling up descriptors.
constexpr size_t kMostWaiting = 256;

class Closer {
public:
    void Add(UniqueFd fd) {
        std::unique_lock lock(mutex_);
        if (waiting_.size() >= kMostWaiting || !StartThreads()) {
            lock.unlock();
            fd.Reset();
            return;
        }
        waiting_.push_back(std::move(fd));
        ++pending_;
        changed_.notify_all();
    }

    void Finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return pending_ == 0; });
    }

private:
    // Under the lock. The threads live as long as the process; they hold nothing but the
    // queue, which outlives them (see TheCloser).
    bool StartThreads() {
        if (threads_ > 0) {
            return true;
        }
        try {
            for (; threads_ < kClosingThreads; ++threads_) {
                std::thread([this] { Run(); }).detach();
            }
        } catch (const std::system_error&) {
        }
        return threads_ > 0;
    }

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return !waiting_.empty(); });
            UniqueFd fd = std::move(waiting_.front());
            waiting_.pop_front();
            lock.unlock();
            fd.Reset();
            lock.lock();
            --pending_;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<UniqueFd> waiting_;
    size_t pending_ = 0;
    size_t threads_ = 0;
};

// Never destroyed: its threads may still wait on it while the process ends.
Closer& TheCloser() {
    static Closer* closer = new Closer;
    return *closer;
}

}  // namespace

void CloseLater(UniqueFd fd) {
    if (fd) {
        TheCloser().Add(std::move(fd));
    }
}

void FinishDeferredCloses() {
    TheCloser().Finish();
}
