// Helpers for the writer's tests: what a saved stream holds, taken apart with zlib and libpng
// rather than with the codec itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "png/PngTestSupport.h"
#include "support/LibpngReader.h"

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

using testsupport::DecodeWithLibpng;
using testsupport::LibpngPicture;

}  // namespace encodertest
