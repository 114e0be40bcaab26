// How often each literal/length and distance symbol occurs in a range of a block's LZ77
// symbols, its end-of-block symbol counted once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "png/optimize/DeflateFormat.h"
#include "png/optimize/SymbolStore.h"

struct SymbolCounts {
    std::array<size_t, kLiteralLengthAlphabet> Literals{};
    std::array<size_t, kDistanceAlphabet> Distances{};
};

SymbolCounts CountSymbols(const SymbolStore& store, size_t first, size_t end);

// The counts of any range of a store's symbols at the cost of a few hundred symbols whatever
// its length, for the block splitter, which weighs thousands of ranges of a part: the running
// counts are kept at every kStride-th symbol, and a range's counts are the difference of
// those at its ends, each end counted on from the mark before it.
class RangeCounter {
public:
    explicit RangeCounter(const SymbolStore& store);

    SymbolCounts Count(size_t first, size_t end) const;

private:
    static constexpr size_t kStride = 256;
    static constexpr size_t kWidth = kLiteralLengthAlphabet + kDistanceAlphabet;

    const SymbolStore& store_;
    std::vector<uint32_t> running_;  // kWidth counts at each mark
};
