#include "app/cli/LibdeflateEngine.h"

#include <libdeflate.h>

#include <memory>

// Measured with bench/deflate (qx_deflate_levels) on the 189 sprites with alpha of Debian's
// pingus-data, on samples of the SuperTux and Hedgewars sprites and on our generated sprites,
// docs/performance.md: for each zlib level, the lowest libdeflate level whose output is no
// larger on any of those sets (each is also faster than zlib at that level on every set).
// libdeflate's level 1 already beats zlib's 1 to 3 in size; zlib's 9 takes libdeflate's 10,
// the first of its slower near-optimal levels, because its 7 to 9 came out larger than zlib's 9
// on the SuperTux and Hedgewars samples.
const std::array<int, 10> LibdeflateEngine::kLevelMap = {0, 1, 1, 1, 3, 5, 7, 7, 8, 10};

namespace {

struct CompressorRelease {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorRelease>;

// A compressor may not be shared between threads, and making one costs more than compressing
// a small sprite, so each worker keeps one per level for the whole run.
libdeflate_compressor* CompressorFor(int libdeflateLevel) {
    thread_local std::array<Compressor, 13> compressors;
    Compressor& slot = compressors[static_cast<size_t>(libdeflateLevel)];
    if (!slot) {
        slot.reset(libdeflate_alloc_compressor(libdeflateLevel));
    }
    return slot.get();
}

struct DecompressorRelease {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* ThreadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorRelease> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

}  // namespace

bool LibdeflateEngine::Compress(const uint8_t* input, size_t size, int level,
                                std::vector<uint8_t>& output) {
    if (level < 0 || level > 9) {
        return false;
    }
    libdeflate_compressor* compressor = CompressorFor(kLevelMap[static_cast<size_t>(level)]);
    if (!compressor) {
        return false;
    }
    // The bound is about the input's size, the result usually a quarter of it: compressing into
    // a vector sized to the bound would zero the whole bound first for nothing.
    const size_t bound = libdeflate_zlib_compress_bound(compressor, size);
    const std::unique_ptr<uint8_t[]> scratch(new uint8_t[bound]);
    const size_t written = libdeflate_zlib_compress(compressor, input, size, scratch.get(), bound);
    output.assign(scratch.get(), scratch.get() + written);
    return written > 0;
}

bool LibdeflateEngine::Decompress(const uint8_t* input, size_t inputSize, uint8_t* output,
                                  size_t outputSize) {
    libdeflate_decompressor* decompressor = ThreadDecompressor();
    // Without a place for the actual size, libdeflate succeeds only when the stream fills the
    // output exactly, which is the one case the decoder can use.
    return decompressor && libdeflate_zlib_decompress(decompressor, input, inputSize, output,
                                                      outputSize, nullptr) == LIBDEFLATE_SUCCESS;
}
