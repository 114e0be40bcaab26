/*
 * Has zopfli count the range, then sets the end-of-block count, which the histogram call would
 * otherwise overwrite.
 */
#include "png/optimize/SymbolCounts.h"

#include "png/optimize/DeflateFormat.h"

SymbolCounts CountSymbols(const ZopfliLZ77Store& store, size_t first, size_t end) {
    SymbolCounts counts;
    ZopfliLZ77GetHistogram(&store, first, end, counts.Literals.data(), counts.Distances.data());
    counts.Literals[kEndOfBlock] = 1;
    return counts;
}
