// The memory budget of a run: the files in hand at once may together take no more than the
// budget, by their estimates (app/fix/FixMemory.h). A file whose estimate would take the sum
// past it waits for others to finish; a file always starts when nothing else is in hand, so
// one larger than the whole budget runs alone rather than never. Only when files start
// depends on the budget, never what becomes of them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "app/fix/MemoryGate.h"

// The rule itself: whether a file with this estimate may start now.
bool MayStart(uint64_t inHand, size_t filesInHand, uint64_t estimate, uint64_t budget);

// Shared by every worker of a run; Acquire and Release may be called from any thread at once.
// No deadlock: a worker waits only while another file is in hand, and every file in hand
// gives its share back when it is done.
class MemoryBudget : public MemoryGate {
public:
    // release, when given, is called (outside the lock) as a file gives its share back while
    // another waits: memory the process keeps for reuse (each worker's heap keeps what its
    // largest file took) would otherwise stay beside the next file let through.
    explicit MemoryBudget(uint64_t bytes, std::function<void()> release = {})
        : budget_(bytes), release_(std::move(release)) {}

    void Acquire(uint64_t bytes) override;
    void Release(uint64_t bytes) override;
    uint64_t Bytes() const { return budget_; }

private:
    const uint64_t budget_;
    const std::function<void()> release_;
    std::mutex mutex_;
    std::condition_variable released_;
    uint64_t inHand_ = 0;
    size_t files_ = 0;
    size_t waiting_ = 0;
};

// Half of the machine's physical memory; 1 GiB when it cannot be read.
uint64_t DefaultMemoryBudget();
// A size as --memory-limit takes it: bytes, or a number with K, M or G (also KiB, MiB, GiB;
// 1024-based). False for anything else, for 0 and for a size past 2^64.
bool ParseMemorySize(const std::string& text, uint64_t& bytes);
