// The bits of a dynamic deflate block as the optimal parse weighs its rounds, exactly: codes
// from the length-limited package-merge for the block's counts, or for its counts evened out
// so that the header's run-length coding finds longer runs, whichever makes the block
// smaller, each with the smallest of the eight run-length codings of its header. The rule of
// evening out and the choice between the two are zopfli's (OptimizeHuffmanForRle and
// TryOptimizeHuffmanForRle in its deflate.c). BlockCost.h is the quicker estimate the block
// splitter uses; the block writer (DeflateBlockWriter.h) searches further still.
#pragma once

#include "png/optimize/SymbolCounts.h"

// counts as CountSymbols gives them, the end of the block counted once. The 3 bits of the
// block's type are included.
double DynamicBlockBits(const SymbolCounts& counts);
