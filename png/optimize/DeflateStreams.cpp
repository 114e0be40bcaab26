#include "png/optimize/DeflateStreams.h"

#include <libdeflate.h>
#include <zopfli/zopfli.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "png/optimize/OptimizeError.h"

namespace {

struct CompressorRelease {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorRelease>;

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

struct MallocRelease {
    void operator()(unsigned char* p) const { std::free(p); }
};

}  // namespace

size_t CompressWithLibdeflate(const uint8_t* data, size_t size, int level,
                              std::vector<uint8_t>& out) {
    libdeflate_compressor* compressor = CompressorFor(level);
    const size_t bound = libdeflate_zlib_compress_bound(compressor, size);
    if (out.size() < bound) {
        out.resize(bound);
    }
    // With room for the bound, compression cannot run out of space.
    return libdeflate_zlib_compress(compressor, data, size, out.data(), bound);
}

void CompressWithZopfli(const uint8_t* data, size_t size, ZopfliSearch search,
                        std::vector<uint8_t>& out) {
    ZopfliOptions options;
    ZopfliInitOptions(&options);
    options.numiterations = search.Iterations;
    options.blocksplitting = search.SplitBlocks ? 1 : 0;
    unsigned char* stream = nullptr;
    size_t streamSize = 0;
    ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB, data, size, &stream, &streamSize);
    const std::unique_ptr<unsigned char, MallocRelease> owned(stream);
    out.assign(stream, stream + streamSize);
}
