/*
 * Keeps item pointers in a vector and absorbs indexes past the end instead of reporting them.
 */
#include "png/TPNGPointerList.h"

void TPNGPointerList::Resize(uint32_t n) {
    if (n == 0) {
        // Swapping with an empty vector releases the storage; resize(0) would keep the capacity.
        std::vector<void*>().swap(slots_);
        return;
    }
    slots_.resize(n, nullptr);
}

void* TPNGPointerList::ItemAt(uint32_t i) const {
    return i < slots_.size() ? slots_[i] : nullptr;
}

void TPNGPointerList::StoreAt(uint32_t i, void* item) {
    if (i < slots_.size()) {
        slots_[i] = item;
    }
}

void TPNGPointerList::Append(void* item) {
    slots_.push_back(item);
}

void TPNGPointerList::InsertAt(uint32_t i, void* item) {
    if (i < slots_.size()) {
        slots_.insert(slots_.begin() + i, item);
    }
}
