// Parses of a block of the input into literals and matches (SymbolStore.h), from a table of
// every match: a quick greedy one, the cheapest one under the fixed codes, and the cheapest one
// under codes fitted to the block, found by iterating a cost model of its own symbols.
#pragma once

#include <cstddef>
#include <cstdint>

#include "png/optimize/MatchTree.h"
#include "png/optimize/SymbolStore.h"

// The block [begin, end) of data; matches are the table's, cut at end. Each parse is appended
// to a store that ends where the block begins.
struct ParseBlock {
    const uint8_t* Data = nullptr;
    const MatchTable* Matches = nullptr;
    size_t Begin = 0;
    size_t End = 0;
};

// The longest match wherever one starts, unless the next position has a longer one.
void ParseGreedily(const ParseBlock& block, SymbolStore& store);

// The parse that costs fewest bits under the fixed codes.
void ParseForFixedCodes(const ParseBlock& block, SymbolStore& store);

// The parse that costs fewest bits under codes fitted to the block: each round prices the
// symbols by the previous round's parse and finds the cheapest parse at those prices; when a
// round gains nothing, the prices are shaken from the best round's, so as to leave a local
// minimum. The smallest parse of all rounds is kept. The rounds, the shake and the blending
// of rounds' counts are the plan of zopfli's squeeze (squeeze.c), on our own match table,
// prices and parse.
void ParseOptimally(const ParseBlock& block, int rounds, SymbolStore& store);
