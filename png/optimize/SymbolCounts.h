// How often each literal/length and distance symbol occurs in a range of a block's LZ77
// symbols, its end-of-block symbol counted once.
#pragma once

#include <array>
#include <cstddef>

#include "png/optimize/DeflateFormat.h"
#include "png/optimize/ZopfliApi.h"

struct SymbolCounts {
    std::array<size_t, kLiteralLengthAlphabet> Literals{};
    std::array<size_t, kDistanceAlphabet> Distances{};
};

SymbolCounts CountSymbols(const ZopfliLZ77Store& store, size_t first, size_t end);
