// zopfli's lower-level functions, which the thorough deflate search drives piece by piece, and
// owners that release what they allocate. Its headers are C and declare nothing as extern "C".
#pragma once

extern "C" {
#include <zopfli/blocksplitter.h>
#include <zopfli/cache.h>
#include <zopfli/deflate.h>
#include <zopfli/hash.h>
#include <zopfli/katajainen.h>
#include <zopfli/lz77.h>
#include <zopfli/squeeze.h>
#include <zopfli/symbols.h>
#include <zopfli/tree.h>
#include <zopfli/zopfli.h>
}

#include <cstddef>

// A block of the input [start, end) with the longest-match cache zopfli's parser reads.
class ZopfliBlock {
public:
    ZopfliBlock(const ZopfliOptions& options, size_t start, size_t end) {
        ZopfliInitBlockState(&options, start, end, 1, &State);
    }
    ~ZopfliBlock() { ZopfliCleanBlockState(&State); }
    ZopfliBlock(const ZopfliBlock&) = delete;
    ZopfliBlock& operator=(const ZopfliBlock&) = delete;

    ZopfliBlockState State;
};

class ZopfliStore {
public:
    explicit ZopfliStore(const unsigned char* data) { ZopfliInitLZ77Store(data, &Store); }
    ~ZopfliStore() { ZopfliCleanLZ77Store(&Store); }
    ZopfliStore(const ZopfliStore&) = delete;
    ZopfliStore& operator=(const ZopfliStore&) = delete;

    ZopfliLZ77Store Store;
};

class ZopfliWindowHash {
public:
    ZopfliWindowHash() { ZopfliAllocHash(ZOPFLI_WINDOW_SIZE, &Hash); }
    ~ZopfliWindowHash() { ZopfliCleanHash(&Hash); }
    ZopfliWindowHash(const ZopfliWindowHash&) = delete;
    ZopfliWindowHash& operator=(const ZopfliWindowHash&) = delete;

    ZopfliHash Hash;
};
