// libdeflate as the deflate engine of the command line: it compresses the whole filtered image
// in one call, several times faster than zlib's stream at the same or a smaller size, and
// inflates a whole image's data in one call, about twice as fast as zlib's stream.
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
    // Up to a 4096 x 4096 sheet of 8-bit RGBA, held once more while it is read; larger images
    // are read a row at a time, where a second copy would cost more than the speed gives.
    size_t MaxInflatedSize() const override { return size_t{128} << 20; }
};
