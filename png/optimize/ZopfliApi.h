// zopfli's lower-level functions that the thorough deflate search builds on: its store of LZ77
// symbols, its estimate of a block's size, its length-limited codes and its symbol tables. Its
// headers are C and declare nothing as extern "C".
#pragma once

extern "C" {
#include <zopfli/deflate.h>
#include <zopfli/katajainen.h>
#include <zopfli/lz77.h>
#include <zopfli/symbols.h>
#include <zopfli/tree.h>
#include <zopfli/zopfli.h>
}

#include <cstddef>

// A store of LZ77 symbols that releases what it holds.
class ZopfliStore {
public:
    explicit ZopfliStore(const unsigned char* data) { ZopfliInitLZ77Store(data, &Store); }
    ~ZopfliStore() { ZopfliCleanLZ77Store(&Store); }
    ZopfliStore(const ZopfliStore&) = delete;
    ZopfliStore& operator=(const ZopfliStore&) = delete;

    ZopfliLZ77Store Store;
};
