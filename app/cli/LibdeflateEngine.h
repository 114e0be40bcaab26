// libdeflate as the deflate engine of the command line: it compresses the whole filtered image
// in one call, several times faster than zlib's stream at the same or a smaller size, and
// inflates a whole image's data in one call, about twice as fast as zlib's stream. One object
// serves every worker of a run: libdeflate's compressors and decompressor may not be shared
// between threads, so each thread keeps its own (thread_local) for the rest of its life.
#pragma once

#include <array>

#include "png/DeflateEngine.h"
#include "png/InflateEngine.h"

class LibdeflateEngine final : public TDeflateEngine, public TInflateEngine {
public:
    // The libdeflate level used for each of our levels 0-9, chosen by measurement so that each
    // is at least as small as zlib's stream at that level and faster.
    static const std::array<int, 10> kLevelMap;

    bool Compress(const uint8_t* input, size_t size, int level,
                  std::vector<uint8_t>& output) override;
    bool Decompress(const uint8_t* input, size_t inputSize, uint8_t* output,
                    size_t outputSize) override;
    // 128 MiB of scanlines, held once more while they are read: an 8-bit RGBA sheet of up to
    // about 5790 x 5790 (one of 4096 x 4096 takes 64 MiB); a 16-bit RGBA sheet of 4096 x 4096
    // is just past it. Larger images are read a row at a time, where a second copy would cost more
    // than the speed gives.
    size_t MaxInflatedSize() const override { return size_t{128} << 20; }
};
