#include "png/optimize/BlockCost.h"

#include <algorithm>
#include <array>

namespace {

constexpr size_t kMaxSymbols = ZOPFLI_NUM_LL;
constexpr size_t kLiteralLengthCodes = 286;
constexpr size_t kDistanceCodes = 30;
constexpr size_t kEndOfBlock = 256;
constexpr size_t kCodeLengthCodes = 19;
constexpr std::array<unsigned, kCodeLengthCodes> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr double kBlockHeaderBits = 3;
constexpr double kStoredChunkBits = 5 * 8;
constexpr size_t kStoredChunkBytes = 65535;

unsigned FixedLiteralLengthBits(size_t symbol) {
    if (symbol < 144)
        return 8;
    if (symbol < 256)
        return 9;
    if (symbol < 280)
        return 7;
    return 8;
}

// The header of a dynamic block: its counts, the code-length code and the code lengths, with
// runs of zeros as codes 17 and 18 and runs of a repeated length as code 16.
double DynamicHeaderBits(const unsigned* literalLengths, const unsigned* distanceLengths) {
    size_t literalCount = kLiteralLengthCodes;
    while (literalCount > 257 && literalLengths[literalCount - 1] == 0)
        --literalCount;
    size_t distanceCount = kDistanceCodes;
    while (distanceCount > 1 && distanceLengths[distanceCount - 1] == 0)
        --distanceCount;
    std::array<unsigned, kLiteralLengthCodes + kDistanceCodes> all{};
    std::copy_n(literalLengths, literalCount, all.begin());
    std::copy_n(distanceLengths, distanceCount, all.begin() + static_cast<ptrdiff_t>(literalCount));
    const size_t total = literalCount + distanceCount;

    std::array<size_t, kCodeLengthCodes> counts{};
    double extraBits = 0;
    for (size_t i = 0; i < total;) {
        const unsigned value = all[i];
        size_t run = 1;
        while (i + run < total && all[i + run] == value)
            ++run;
        i += run;
        if (value == 0) {
            for (; run >= 11; run -= std::min<size_t>(run, 138)) {
                ++counts[18];
                extraBits += 7;
            }
            if (run >= 3) {
                ++counts[17];
                extraBits += 3;
                run = 0;
            }
            counts[0] += run;
        } else {
            ++counts[value];
            for (--run; run >= 3; run -= std::min<size_t>(run, 6)) {
                ++counts[16];
                extraBits += 2;
            }
            counts[value] += run;
        }
    }
    std::array<unsigned, kCodeLengthCodes> lengths{};
    OptimalCodeLengths(counts.data(), kCodeLengthCodes, 7, lengths.data());
    size_t sent = kCodeLengthCodes;
    while (sent > 4 && lengths[kCodeLengthOrder[sent - 1]] == 0)
        --sent;
    double bits = 5 + 5 + 4 + 3.0 * static_cast<double>(sent) + extraBits;
    for (size_t s = 0; s < kCodeLengthCodes; ++s) {
        bits += static_cast<double>(counts[s] * lengths[s]);
    }
    return bits;
}

}  // namespace

void OptimalCodeLengths(const size_t* counts, size_t n, unsigned maxBits, unsigned* lengths) {
    std::array<unsigned, kMaxSymbols> symbols{};
    size_t used = 0;
    for (size_t s = 0; s < n; ++s) {
        lengths[s] = 0;
        if (counts[s] != 0)
            symbols[used++] = static_cast<unsigned>(s);
    }
    if (used == 0)
        return;
    if (used == 1) {
        lengths[symbols[0]] = 1;
        return;
    }
    std::sort(symbols.begin(), symbols.begin() + static_cast<ptrdiff_t>(used),
              [&](unsigned a, unsigned b) {
                  return counts[a] < counts[b] || (counts[a] == counts[b] && a < b);
              });
    // Huffman's merging with two queues: the sorted leaves, and the merged nodes, which come
    // out in order of weight by themselves.
    std::array<size_t, 2 * kMaxSymbols> weight{};
    std::array<size_t, 2 * kMaxSymbols> parent{};
    for (size_t i = 0; i < used; ++i)
        weight[i] = counts[symbols[i]];
    size_t nextLeaf = 0;
    size_t nextNode = used;
    auto lightest = [&](size_t made) {
        if (nextLeaf < used && (nextNode >= made || weight[nextLeaf] <= weight[nextNode])) {
            return nextLeaf++;
        }
        return nextNode++;
    };
    for (size_t made = used; made < 2 * used - 1; ++made) {
        const size_t a = lightest(made);
        const size_t b = lightest(made);
        weight[made] = weight[a] + weight[b];
        parent[a] = made;
        parent[b] = made;
    }
    std::array<unsigned, 2 * kMaxSymbols> depth{};
    unsigned deepest = 0;
    for (size_t k = 2 * used - 2; k-- > 0;) {
        depth[k] = depth[parent[k]] + 1;
        deepest = std::max(deepest, depth[k]);
    }
    if (deepest > maxBits) {
        ZopfliLengthLimitedCodeLengths(counts, static_cast<int>(n), static_cast<int>(maxBits),
                                       lengths);
        return;
    }
    for (size_t i = 0; i < used; ++i)
        lengths[symbols[i]] = depth[i];
}

double EstimateBlockBits(const ZopfliLZ77Store& store, size_t first, size_t end) {
    std::array<size_t, ZOPFLI_NUM_LL> literalCounts{};
    std::array<size_t, ZOPFLI_NUM_D> distanceCounts{};
    ZopfliLZ77GetHistogram(&store, first, end, literalCounts.data(), distanceCounts.data());
    literalCounts[kEndOfBlock] = 1;
    std::array<unsigned, ZOPFLI_NUM_LL> literalLengths{};
    std::array<unsigned, ZOPFLI_NUM_D> distanceLengths{};
    OptimalCodeLengths(literalCounts.data(), kLiteralLengthCodes, 15, literalLengths.data());
    OptimalCodeLengths(distanceCounts.data(), kDistanceCodes, 15, distanceLengths.data());

    double dynamicBits = 0;
    double fixedBits = 0;
    double extraBits = 0;
    for (size_t s = 0; s < kLiteralLengthCodes; ++s) {
        const auto count = static_cast<double>(literalCounts[s]);
        dynamicBits += count * literalLengths[s];
        fixedBits += count * FixedLiteralLengthBits(s);
        if (s > kEndOfBlock)
            extraBits += count * ZopfliGetLengthSymbolExtraBits(static_cast<int>(s));
    }
    for (size_t s = 0; s < kDistanceCodes; ++s) {
        const auto count = static_cast<double>(distanceCounts[s]);
        dynamicBits += count * distanceLengths[s];
        fixedBits += count * 5;
        extraBits += count * ZopfliGetDistSymbolExtraBits(static_cast<int>(s));
    }
    const double dynamic = kBlockHeaderBits +
                           DynamicHeaderBits(literalLengths.data(), distanceLengths.data()) +
                           dynamicBits + extraBits;
    const double fixed = kBlockHeaderBits + fixedBits + extraBits;
    const size_t bytes = ZopfliLZ77GetByteRange(&store, first, end);
    const double stored = static_cast<double>(bytes / kStoredChunkBytes + 1) * kStoredChunkBits +
                          8.0 * static_cast<double>(bytes);
    return std::min({dynamic, fixed, stored});
}
