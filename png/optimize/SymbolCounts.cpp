/*
 * Counts the deflate symbols that a range of LZ symbols would use. Short ranges are tallied
 * directly; for longer ones RangeCounter subtracts running totals taken at regular marks and
 * corrects the two ends. Both ways finish in Split, so they give the same counts.
 */
#include "png/optimize/SymbolCounts.h"

#include <algorithm>

namespace {

// Adds (or, with a step of -1, takes away) the symbols [first, end) to counts laid out as
// the literal/length counts followed by the distance counts.
template <typename Count>
void Tally(const SymbolStore& store, size_t first, size_t end, Count* counts, Count step) {
    for (size_t i = first; i < end; ++i) {
        const LzSymbol& symbol = store[i];
        if (symbol.IsLiteral()) {
            counts[symbol.LitLen] += step;
        } else {
            // A match uses two codes, one for its length and one for its distance.
            counts[LengthSymbol(symbol.LitLen)] += step;
            counts[kLiteralLengthAlphabet + DistanceSymbol(symbol.Distance)] += step;
        }
    }
}

SymbolCounts Split(const std::array<size_t, kLiteralLengthAlphabet + kDistanceAlphabet>& all) {
    SymbolCounts counts;
    std::copy_n(all.begin(), kLiteralLengthAlphabet, counts.Literals.begin());
    std::copy_n(all.begin() + kLiteralLengthAlphabet, kDistanceAlphabet, counts.Distances.begin());
    // A block holds exactly one end-of-block code, which is not among the stored symbols.
    counts.Literals[kEndOfBlock] = 1;
    return counts;
}

}  // namespace

SymbolCounts CountSymbols(const SymbolStore& store, size_t first, size_t end) {
    std::array<size_t, kLiteralLengthAlphabet + kDistanceAlphabet> all{};
    Tally(store, first, end, all.data(), size_t{1});
    return Split(all);
}

RangeCounter::RangeCounter(const SymbolStore& store) : store_(store) {
    const size_t marks = store.Size() / kStride + 1;
    running_.resize(marks * kWidth);
    // Mark m holds the totals of the first m * kStride symbols; mark 0 stays zero.
    for (size_t m = 1; m < marks; ++m) {
        std::copy_n(running_.begin() + static_cast<ptrdiff_t>((m - 1) * kWidth), kWidth,
                    running_.begin() + static_cast<ptrdiff_t>(m * kWidth));
        Tally(store, (m - 1) * kStride, m * kStride, running_.data() + m * kWidth, uint32_t{1});
    }
}

SymbolCounts RangeCounter::Count(size_t first, size_t end) const {
    if (end - first <= 2 * kStride)
        return CountSymbols(store_, first, end);
    // Unsigned counts wrap on the way and come out right at the end.
    std::array<size_t, kWidth> all{};
    // Both marks round down. If kStride were 100, the range 250 to 730 would take mark 7 minus
    // mark 2, add symbols 700 to 729 and remove 200 to 249.
    const size_t endMark = end / kStride;
    const size_t firstMark = first / kStride;
    for (size_t s = 0; s < kWidth; ++s) {
        all[s] = size_t{running_[endMark * kWidth + s]} - running_[firstMark * kWidth + s];
    }
    Tally(store_, endMark * kStride, end, all.data(), size_t{1});
    // ~size_t{0} acts as -1 in unsigned arithmetic.
    Tally(store_, firstMark * kStride, first, all.data(), ~size_t{0});
    return Split(all);
}
