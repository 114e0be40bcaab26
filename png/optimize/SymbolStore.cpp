/*
 * Copies, clears and locates symbols while keeping the byte marks in step with their indices.
 */
#include "png/optimize/SymbolStore.h"

void SymbolStore::Append(const SymbolStore& other) {
    for (const LzSymbol& symbol : other.symbols_)
        Add(symbol);
}

void SymbolStore::Clear() {
    symbols_.clear();
    marks_.clear();
    end_ = begin_;
}

size_t SymbolStore::PositionOf(size_t i) const {
    // With 256 symbols only mark 0 exists, so marks_[1] would be out of range.
    if (i == symbols_.size())
        return end_;
    const size_t mark = i / kMarkEvery;
    size_t position = marks_[mark];
    for (size_t k = mark * kMarkEvery; k < i; ++k)
        position += symbols_[k].Bytes();
    return position;
}
