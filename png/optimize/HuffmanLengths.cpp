/*
 * Builds a Huffman tree over the used symbols, sorted by count, and takes each leaf's depth as its
 * code length. Nodes are numbered leaves first, then merges in the order made, so a parent's index
 * exceeds its children's. A tree deeper than maxBits is dropped for package-merge.
 */
#include "png/optimize/HuffmanLengths.h"

#include <algorithm>
#include <array>

#include "png/optimize/DeflateFormat.h"
#include "png/optimize/LengthLimitedCodes.h"

namespace {

constexpr size_t kMaxSymbols = kLiteralLengthAlphabet;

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
                  // Breaking ties by symbol gives a total order, so every std::sort yields the
                  // same lengths.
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
        // On equal weights the leaf goes first, which keeps the deepest code as short as possible.
        if (nextLeaf < used && (nextNode >= made || weight[nextLeaf] <= weight[nextNode])) {
            return nextLeaf++;
        }
        return nextNode++;
    };
    // Counts 1, 1, 2, 4 merge into weights 2, 4, 8, giving lengths 3, 3, 2, 1.
    for (size_t made = used; made < 2 * used - 1; ++made) {
        const size_t a = lightest(made);
        const size_t b = lightest(made);
        weight[made] = weight[a] + weight[b];
        parent[a] = made;
        parent[b] = made;
    }
    std::array<unsigned, 2 * kMaxSymbols> depth{};
    unsigned deepest = 0;
    // Skips the root, whose depth stays 0; descending, each parent's depth is ready before its
    // children need it.
    for (size_t k = 2 * used - 2; k-- > 0;) {
        depth[k] = depth[parent[k]] + 1;
        deepest = std::max(deepest, depth[k]);
    }
    if (deepest > maxBits) {
        LengthLimitedCodeLengths(counts, n, maxBits, lengths);
        return;
    }
    for (size_t i = 0; i < used; ++i)
        lengths[symbols[i]] = depth[i];
}
