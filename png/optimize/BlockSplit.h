// Where a stream of LZ77 symbols is best cut into deflate blocks, each with codes fitted to its
// own symbols. The largest block still worth trying is cut where the two halves cost least in
// all, until no cut pays or there are maxBlocks blocks.
#pragma once

#include <cstddef>
#include <vector>

#include "png/optimize/SymbolStore.h"

// Indices into store where blocks begin, in order, the first block's 0 left out.
std::vector<size_t> SplitIntoBlocks(const SymbolStore& store, size_t maxBlocks);

// The same cuts as byte positions of the input store was made from.
std::vector<size_t> BytePositionsOf(const SymbolStore& store, const std::vector<size_t>& splits);
