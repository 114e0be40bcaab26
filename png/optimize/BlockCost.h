// A quick estimate of the bits a range of LZ77 symbols takes as one deflate block: the
// smallest of a stored, a fixed and a dynamic block, the dynamic one with its optimal codes and
// one run-length encoding of its code lengths. The exact figure the optimal parse weighs
// (DynamicBlockSize.h) also tries evened-out counts and every way of encoding the code
// lengths, and costs a hundred times more; the block splitter asks for thousands of these.
#pragma once

#include <cstddef>

#include "png/optimize/SymbolCounts.h"
#include "png/optimize/SymbolStore.h"

// counts as CountSymbols gives them, for symbols that stand for bytes bytes of input.
double EstimateBlockBits(const SymbolCounts& counts, size_t bytes);

double EstimateBlockBits(const SymbolStore& store, size_t first, size_t end);
