// Working memory for the compressors' output: a vector whose growth leaves the new bytes
// unset. The buffer is made as large as libdeflate's bound for the input, about the input's
// size, while a stream fills only its first part; zeroing the rest would fault in pages that
// nothing reads, as many as the filtered image has. Pages never written stay out of the
// process's resident memory.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

template <typename T>
class DefaultInitAllocator : public std::allocator<T> {
public:
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

    // Default-initialises what resize() would value-initialise: no fill for bytes.
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Bytes a compressor writes into; those past what it wrote hold nothing meaningful.
using ScratchBuffer = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;
