// A quick estimate of the bits a range of LZ77 symbols takes as one deflate block: the
// smallest of a stored, a fixed and a dynamic block, the dynamic one with its optimal codes and
// one run-length encoding of its code lengths. zopfli's own estimate also tries every way of
// encoding the code lengths and costs a hundred times more; the block splitter asks for
// thousands of these.
#pragma once

#include <cstddef>

#include "png/optimize/ZopfliApi.h"

double EstimateBlockBits(const ZopfliLZ77Store& store, size_t first, size_t end);
