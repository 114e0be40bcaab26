// The memory budget of a run: the files in hand at once may together take no more than the
// budget, by their estimates (app/fix/FixMemory.h). A file whose estimate would take the sum
// past it waits for others to finish; a file always starts when nothing else is in hand, so
// one larger than the budget but within the run's limit for one file runs alone. A file
// estimated past that limit is refused before it is read (MemoryGate.h). Only when files
// start depends on the budget, never what becomes of the files it lets start.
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
    // largestFile is the most one file may take (Limit()), named for a person; a file between
    // the budget and it runs alone.
    MemoryBudget(uint64_t bytes, uint64_t largestFile, const char* largestName,
                 std::function<void()> release = {})
        : budget_(bytes),
          largestFile_(largestFile),
          largestName_(largestName),
          release_(std::move(release)) {}

    uint64_t Limit() const override { return largestFile_; }
    const char* LimitName() const override { return largestName_; }
    void Acquire(uint64_t bytes) override;
    void Release(uint64_t bytes) override;
    uint64_t Bytes() const { return budget_; }

private:
    const uint64_t budget_;
    const uint64_t largestFile_;
    const char* const largestName_;
    const std::function<void()> release_;
    std::mutex mutex_;
    std::condition_variable released_;
    uint64_t inHand_ = 0;
    size_t files_ = 0;
    size_t waiting_ = 0;
};

// Half of the machine's physical memory; 1 GiB when it cannot be read.
uint64_t DefaultMemoryBudget();
// The memory the process could take now without pushing anything out: the kernel's estimate of
// available memory, within what the process's control group still allows. The machine's
// physical memory when neither can be read.
uint64_t AvailableMemory();
// Of /proc/meminfo's text, MemAvailable in bytes; false when it is missing.
bool ParseMemAvailable(const std::string& meminfo, uint64_t& bytes);
// A size as --memory-limit takes it: bytes, or a number with K, M or G (also KiB, MiB, GiB;
// 1024-based). False for anything else, for 0 and for a size past 2^64.
bool ParseMemorySize(const std::string& text, uint64_t& bytes);
