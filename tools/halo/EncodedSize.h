// The size of the PNG file the tool would write for an image.
#pragma once

#include <cstddef>
#include <cstdint>

class TBitmap;

// Bytes of the 8-bit RGBA PNG our codec writes for a 32-bit image at a zlib level.
size_t EncodedPngSize(TBitmap& image, int32_t level);
