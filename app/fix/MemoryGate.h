// A bound on the memory that the files being fixed at the same time take together. The fix
// asks for a file's estimate (FixMemory.h) before it takes the file's pixels and gives it back
// when the file is done; a file whose estimate alone is past the gate's limit is refused
// instead, before its bytes are read. The caller implements it (the command line's memory
// budget) and owns it; one gate serves every thread that fixes files, so its functions may be
// called from any thread at once.
#pragma once

#include <cstdint>
#include <string>

class MemoryGate {
public:
    virtual ~MemoryGate() = default;
    // The most one file may take: trying a file estimated past it could take the whole
    // machine (or the run's limit) before the file failed.
    virtual uint64_t Limit() const = 0;
    // What the limit is, for a person: "the memory limit" set by hand, or "the memory
    // available" on the machine.
    virtual const char* LimitName() const = 0;
    // Returns once the bytes may be taken; may wait for other files to give theirs back.
    virtual void Acquire(uint64_t bytes) = 0;
    virtual void Release(uint64_t bytes) = 0;
};

// Holds a file's bytes at a gate (none without a gate) for the life of the object.
class MemoryHold {
public:
    MemoryHold(MemoryGate* gate, uint64_t bytes) : gate_(gate), bytes_(bytes) {
        if (gate_) {
            gate_->Acquire(bytes_);
        }
    }
    ~MemoryHold() {
        if (gate_) {
            gate_->Release(bytes_);
        }
    }
    MemoryHold(const MemoryHold&) = delete;
    MemoryHold& operator=(const MemoryHold&) = delete;

private:
    MemoryGate* gate_;
    uint64_t bytes_;
};

// Why a file estimated to need more than the limit is not written: "needs 840 MB, more than
// the memory limit 200 MB", with the limit's name. Sizes are in units of 2^20 bytes, as
// --memory-limit takes them; the need is rounded up and the limit down, so the two never read as
// the same figure. Below a unit the figures are in units of 2^10 bytes.
std::string NeedsMoreMemoryReason(uint64_t needs, uint64_t limit, const char* limitName);
