// Parses of a block of the input into literals and matches (ZopfliLZ77Store), from a table of
// every match: a quick greedy one, the cheapest one under the fixed codes, and the cheapest one
// under codes fitted to the block, found by iterating a cost model of its own symbols.
#pragma once

#include <cstddef>
#include <cstdint>

#include "png/optimize/MatchTree.h"
#include "png/optimize/ZopfliApi.h"

// The block [begin, end) of data; matches are the table's, cut at end.
struct ParseBlock {
    const uint8_t* Data = nullptr;
    const MatchTable* Matches = nullptr;
    size_t Begin = 0;
    size_t End = 0;
};

// The longest match wherever one starts, unless the next position has a longer one.
void ParseGreedily(const ParseBlock& block, ZopfliLZ77Store& store);

// The parse that costs fewest bits under the fixed codes.
void ParseForFixedCodes(const ParseBlock& block, ZopfliLZ77Store& store);

// The parse that costs fewest bits under codes fitted to the block: each round prices the
// symbols by the previous round's parse and finds the cheapest parse at those prices; when a
// round gains nothing, the prices are shaken from the best round's, so as to leave a local
// minimum. The smallest parse of all rounds is kept.
void ParseOptimally(const ParseBlock& block, int rounds, ZopfliLZ77Store& store);
