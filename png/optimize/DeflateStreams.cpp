/*
 * Makes whole zlib streams by two routes. Both libdeflate overloads share one template, which
 * borrows the calling thread's compressor for the level, gives the output room for the worst case
 * and compresses in one call. The thorough route builds its stream in order: two header bytes, the
 * deflate data that DeflateThoroughly adds behind them, then the checksum.
 */
#include "png/optimize/DeflateStreams.h"

#include <libdeflate.h>

#include <array>
#include <memory>

#include "png/optimize/OptimizeError.h"
#include "png/optimize/ThoroughDeflate.h"

namespace {

struct CompressorRelease {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorRelease>;

// The range check comes before the level is used as an index; slot 0 stays empty because levels
// start at 1. The array keeps ownership, so callers must not free the pointer or hand it to
// another thread.
libdeflate_compressor* CompressorFor(int level) {
    thread_local std::array<Compressor, kHighestLibdeflateLevel + 1> compressors;
    if (level < kLowestLibdeflateLevel || level > kHighestLibdeflateLevel) {
        throw EPngOptimizeError("no such libdeflate level");
    }
    Compressor& slot = compressors[static_cast<size_t>(level)];
    if (!slot) {
        slot.reset(libdeflate_alloc_compressor(level));
        if (!slot) {
            throw EPngOptimizeError("libdeflate could not make a compressor");
        }
    }
    return slot.get();
}

template <typename Buffer>
size_t CompressInto(const uint8_t* data, size_t size, int level, Buffer& out) {
    libdeflate_compressor* compressor = CompressorFor(level);
    const size_t bound = libdeflate_zlib_compress_bound(compressor, size);
    // A larger buffer is not shrunk, so only the returned size tells where the stream ends.
    if (out.size() < bound) {
        out.resize(bound);
    }
    // With room for the bound, compression cannot run out of space.
    return libdeflate_zlib_compress(compressor, data, size, out.data(), bound);
}

}  // namespace

size_t CompressWithLibdeflate(const uint8_t* data, size_t size, int level, ScratchBuffer& out) {
    return CompressInto(data, size, level, out);
}

size_t CompressWithLibdeflate(const uint8_t* data, size_t size, int level,
                              std::vector<uint8_t>& out) {
    return CompressInto(data, size, level, out);
}

void CompressThoroughly(const uint8_t* data, size_t size, ThoroughSearch search,
                        std::vector<uint8_t>& out) {
    // A 32 KiB window, deflate, and the flag of the slowest compression; 0x78DA is a multiple
    // of 31, as the header's check requires.
    out.assign({0x78, 0xDA});
    DeflateThoroughly(data, size, search.Iterations, search.SplitBlocks, out);
    // Adler-32 starts from 1 and covers the uncompressed data. It is sent most significant byte
    // first: 0x11223344 goes out as 11, 22, 33, 44.
    const uint32_t adler = libdeflate_adler32(1, data, size);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(adler >> shift));
    }
}
