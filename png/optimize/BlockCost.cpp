/*
 * Prices a block three ways from one set of symbol counts and returns the cheapest. The optimal
 * lengths come first, because the dynamic figure needs them both for the symbols and for the
 * header HeaderWith builds. The extra bits of lengths and distances are summed once, since a fixed
 * and a dynamic block send the same ones.
 */
#include "png/optimize/BlockCost.h"

#include <algorithm>
#include <array>

#include "png/optimize/CodeLengthHeader.h"
#include "png/optimize/DeflateFormat.h"
#include "png/optimize/HuffmanLengths.h"

namespace {

constexpr double kBlockHeaderBits = 3;
// Three header bits padded out to a whole byte, then two bytes of length and two of its
// complement.
constexpr double kStoredChunkBits = 5 * 8;

}  // namespace

double EstimateBlockBits(const SymbolCounts& counts, size_t bytes) {
    std::array<unsigned, kLiteralLengthAlphabet> literalLengths{};
    std::array<unsigned, kDistanceAlphabet> distanceLengths{};
    OptimalCodeLengths(counts.Literals.data(), kLiteralLengthCodes, kMaxCodeBits,
                       literalLengths.data());
    OptimalCodeLengths(counts.Distances.data(), kDistanceCodes, kMaxCodeBits,
                       distanceLengths.data());

    double dynamicBits = 0;
    double fixedBits = 0;
    double extraBits = 0;
    for (size_t s = 0; s < kLiteralLengthCodes; ++s) {
        const auto count = static_cast<double>(counts.Literals[s]);
        dynamicBits += count * literalLengths[s];
        fixedBits += count * FixedLiteralLengthBits(s);
        if (s > kEndOfBlock)
            extraBits += count * LengthSymbolExtraBits(s);
    }
    for (size_t s = 0; s < kDistanceCodes; ++s) {
        const auto count = static_cast<double>(counts.Distances[s]);
        dynamicBits += count * distanceLengths[s];
        fixedBits += count * kFixedDistanceBits;
        extraBits += count * DistanceSymbolExtraBits(s);
    }
    const double dynamic =
        kBlockHeaderBits +
        HeaderWith(literalLengths.data(), distanceLengths.data(), {true, true, true}).Bits +
        dynamicBits + extraBits;
    const double fixed = kBlockHeaderBits + fixedBits + extraBits;
    // Zero bytes still count as one chunk; 100 bytes in a single chunk come to 40 + 800 = 840
    // bits.
    const size_t storedBlocks = bytes / kStoredChunkBytes + 1;
    const double stored =
        static_cast<double>(storedBlocks) * kStoredChunkBits + 8.0 * static_cast<double>(bytes);
    return std::min({dynamic, fixed, stored});
}

double EstimateBlockBits(const SymbolStore& store, size_t first, size_t end) {
    return EstimateBlockBits(CountSymbols(store, first, end), store.BytesIn(first, end));
}
