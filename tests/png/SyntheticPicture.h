// Pictures made up in the tests, turned into PNG image data by the tests' own small scanline
// writer (sample packing, the five filters, Adam7 passes), so that the decoder is checked
// against code it does not share.
#pragma once

#include <cstdint>
#include <vector>

#include "png/PngTestSupport.h"

namespace pngtest {

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t colorType = 0;
    uint8_t bitDepth = 8;
    // Samples in PNG order (grey; grey, alpha; red, green, blue; ...; or palette index) for
    // each pixel, row by row, each below 2^bitDepth.
    std::vector<uint16_t> samples;

    uint32_t Channels() const;
    uint16_t Sample(uint32_t x, uint32_t y, uint32_t channel) const;
};

// A picture whose samples vary with position and channel.
Picture MakePicture(uint32_t width, uint32_t height, uint8_t colorType, uint8_t bitDepth);

// The decompressed image data: scanlines of the whole picture or of its Adam7 passes, every
// scanline filtered with filterType (0 to 4).
Bytes RawImageData(const Picture& picture, bool interlaced, uint8_t filterType);

// The palette every palette picture uses: entry i is (3i, 5i + 1, 7i + 2) modulo 256.
Bytes TestPalette();

// The colour the decoder should show for pixel (x, y): 8-bit values (16-bit samples by their
// high byte, low-depth grey scaled to 0..255), alpha for colour types 4 and 6 only.
Rgba ExpectedColour(const Picture& picture, uint32_t x, uint32_t y);

// A PNG stream of the picture (with the test palette for colour type 3).
Bytes EncodePicture(const Picture& picture, bool interlaced, uint8_t filterType,
                    size_t idatSize = 1u << 20);

}  // namespace pngtest
