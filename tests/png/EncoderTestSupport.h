// Helpers for the writer's tests: what a saved stream holds, taken apart with zlib and libpng
// rather than with the codec itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "png/PngTestSupport.h"

namespace encodertest {

using pngtest::Bytes;
using pngtest::Rgba;

// The data of every IDAT chunk of a saved stream, in order, and their concatenation.
std::vector<Bytes> IdatPieces(const Bytes& png);
Bytes IdatStream(const Bytes& png);
// The whole content of a zlib stream; fails the test when zlib refuses it.
Bytes Inflate(const Bytes& zlibStream);
// The decompressed image data of a saved stream: filter bytes and scanlines.
Bytes RawImageData(const Bytes& png);

// A picture as libpng reads it: 16-bit samples cut to their high byte, palettes and low-depth
// grey expanded to 8 bits, grey widened to RGB, transparency chunks not turned into alpha.
struct LibpngPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;   // as the header states it
    int colorType = 0;  // as the header states it
    int interlace = 0;
    int channels = 0;  // 3, or 4 with alpha samples
    std::vector<Bytes> rows;

    Rgba At(uint32_t x, uint32_t y) const;  // alpha -1 without alpha samples
};
// False, with libpng's message, when libpng refuses the stream.
bool DecodeWithLibpng(const Bytes& png, LibpngPicture& out, std::string* error = nullptr);

}  // namespace encodertest
