// A growable array of untyped item pointers. ItemCount is exact; the storage underneath may
// keep spare room so that growing one slot at a time stays linear. The list never frees its
// items, only its slots; slots added by Resize are null until something is stored in them.
#pragma once

#include <cstdint>
#include <vector>

class TPNGObject;

class TPNGPointerList {
public:
    explicit TPNGPointerList(TPNGObject* owner) : OwnerImage(owner) {}
    TPNGPointerList(const TPNGPointerList&) = delete;
    TPNGPointerList& operator=(const TPNGPointerList&) = delete;

    // Null only in the global registry of chunk classes, which belongs to no image.
    TPNGObject* const OwnerImage;

    uint32_t ItemCount() const { return static_cast<uint32_t>(slots_.size()); }
    // n = 0 frees the slots; otherwise kept slots keep their items and new ones are null.
    void Resize(uint32_t n);
    // Null when i lies outside 0 .. ItemCount - 1.
    void* ItemAt(uint32_t i) const;
    // Ignored when i lies outside 0 .. ItemCount - 1.
    void StoreAt(uint32_t i, void* item);
    void Append(void* item);
    // Does nothing when i >= ItemCount (it never appends); otherwise the items from i on move
    // one place up and the item takes position i.
    void InsertAt(uint32_t i, void* item);

private:
    std::vector<void*> slots_;
};
