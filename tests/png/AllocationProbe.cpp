/*
 * Replaces global allocation functions with malloc and free, and records the largest request made
 * while at least one probe lives. The replaced operator new forms share one helper, which raises
 * an atomic maximum when the probe count is above zero. Constructing a probe resets that maximum,
 * and destroying it lowers the count. This state is shared by the whole process, so a probe also
 * sees requests from other threads, and a nested probe clears what the outer one had recorded.
 */
#include "png/AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> gProbes{0};
std::atomic<size_t> gLargest{0};

void* Allocate(size_t size) {
    if (gProbes.load(std::memory_order_relaxed) > 0) {
        size_t seen = gLargest.load(std::memory_order_relaxed);
        // A failed exchange reloads seen, so the loop ends as soon as another thread has stored a
        // value at least as large.
        while (size > seen && !gLargest.compare_exchange_weak(seen, size)) {
        }
    }
    // malloc(0) may return null, which would be taken for a failure, while operator new must
    // return a valid pointer even for size zero.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace

void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace pngtest {

LargestAllocationProbe::LargestAllocationProbe() {
    // Reset before the count goes up, so that requests recorded for this probe are not wiped.
    gLargest = 0;
    ++gProbes;
}

LargestAllocationProbe::~LargestAllocationProbe() {
    --gProbes;
}

size_t LargestAllocationProbe::Largest() const {
    return gLargest.load();
}

}  // namespace pngtest
