#include "png/optimize/BlockSplit.h"

#include <algorithm>
#include <array>

#include "png/optimize/BlockCost.h"
#include "png/optimize/SymbolCounts.h"

namespace {

// Blocks shorter than this are not cut further: their codes would cost more than they save.
constexpr size_t kSmallestSplittable = 10;
// The search for the best cut samples this many evenly spaced points, then narrows to the
// stretch around the best of them. The cost of a cut is close to smooth along the stream, so
// this finds the bottom of it in a few rounds of samples instead of trying every point.
constexpr size_t kSamples = 9;

// The store's symbols and their counts over any range.
struct Symbols {
    const SymbolStore& Store;
    RangeCounter Counter;

    double BlockBits(size_t first, size_t end) const {
        return EstimateBlockBits(Counter.Count(first, end), Store.BytesIn(first, end));
    }
};

double CutBits(const Symbols& store, size_t first, size_t cut, size_t end) {
    return store.BlockBits(first, cut) + store.BlockBits(cut, end);
}

struct Cut {
    size_t At = 0;
    double Bits = 0;
};

Cut CheapestCut(const Symbols& store, size_t first, size_t end) {
    size_t low = first + 1;
    size_t high = end;
    Cut best{low, CutBits(store, first, low, end)};
    while (high - low > kSamples) {
        std::array<size_t, kSamples> points{};
        size_t cheapest = 0;
        double cheapestBits = 0;
        for (size_t k = 0; k < kSamples; ++k) {
            points[k] = low + (high - low) * (k + 1) / (kSamples + 1);
            const double bits = CutBits(store, first, points[k], end);
            if (k == 0 || bits < cheapestBits) {
                cheapest = k;
                cheapestBits = bits;
            }
        }
        if (cheapestBits < best.Bits)
            best = {points[cheapest], cheapestBits};
        low = cheapest == 0 ? low : points[cheapest - 1];
        high = cheapest + 1 == kSamples ? high : points[cheapest + 1];
    }
    for (size_t at = low; at < high; ++at) {
        const double bits = CutBits(store, first, at, end);
        if (bits < best.Bits)
            best = {at, bits};
    }
    return best;
}

struct Block {
    size_t First = 0;
    size_t End = 0;
    bool Settled = false;
};

Block* LargestUnsettled(std::vector<Block>& blocks) {
    Block* largest = nullptr;
    for (Block& block : blocks) {
        if (!block.Settled && block.End - block.First >= kSmallestSplittable &&
            (largest == nullptr || block.End - block.First > largest->End - largest->First)) {
            largest = &block;
        }
    }
    return largest;
}

}  // namespace

std::vector<size_t> SplitIntoBlocks(const SymbolStore& symbols, size_t maxBlocks) {
    const Symbols store{symbols, RangeCounter(symbols)};
    std::vector<Block> blocks{{0, symbols.Size(), false}};
    while (blocks.size() < maxBlocks) {
        Block* block = LargestUnsettled(blocks);
        if (block == nullptr)
            break;
        const Cut cut = CheapestCut(store, block->First, block->End);
        if (cut.Bits >= store.BlockBits(block->First, block->End)) {
            block->Settled = true;
            continue;
        }
        const Block second{cut.At, block->End, false};
        block->End = cut.At;
        blocks.push_back(second);
    }
    std::vector<size_t> splits;
    for (const Block& block : blocks) {
        if (block.First != 0)
            splits.push_back(block.First);
    }
    std::sort(splits.begin(), splits.end());
    return splits;
}

std::vector<size_t> BytePositionsOf(const SymbolStore& store, const std::vector<size_t>& splits) {
    std::vector<size_t> positions;
    positions.reserve(splits.size());
    for (const size_t split : splits)
        positions.push_back(store.PositionOf(split));
    return positions;
}
