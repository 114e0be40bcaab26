// A bound on the memory that the files being fixed at the same time take together. The fix
// asks for a file's estimate (FixMemory.h) before it takes the file's pixels and gives it back
// when the file is done. The caller implements it (the command line's memory budget) and owns
// it; one gate serves every thread that fixes files, so its functions may be called from any
// thread at once.
#pragma once

#include <cstdint>

class MemoryGate {
public:
    virtual ~MemoryGate() = default;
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
