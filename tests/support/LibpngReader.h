// libpng as the independent reference: what it reads from a PNG held in memory.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

// Where libpng's read callback takes its bytes from; a read past the end is a libpng error.
struct LibpngSource {
    const Bytes* bytes;
    size_t at = 0;
};
// For png_set_read_fn with a LibpngSource as the io pointer.
void ReadFromLibpngSource(png_structp png, png_bytep out, png_size_t count);
void IgnoreLibpngWarning(png_structp, png_const_charp);

// A picture as libpng reads it: 16-bit samples cut to their high byte (png_set_scale_16 would
// round), palettes and low-depth grey expanded to 8 bits, grey widened to RGB, interlaced
// passes put together. A palette's transparency chunk becomes alpha with the palette's
// expansion; those of grey and RGB images do not.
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

// A palette image as libpng reads it without expanding it: the PLTE and tRNS entries and
// each pixel's index.
struct LibpngIndexes {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    std::vector<png_color> palette;
    std::vector<uint8_t> alpha;    // the tRNS chunk as stored: may be shorter than the palette
    std::vector<uint8_t> indexes;  // rows from the top, one byte per pixel

    uint8_t At(uint32_t x, uint32_t y) const { return indexes[size_t{y} * width + x]; }
    int AlphaOf(uint8_t index) const { return index < alpha.size() ? alpha[index] : 255; }
};
// False when libpng refuses the stream or it is not a palette image.
bool ReadIndexesWithLibpng(const Bytes& png, LibpngIndexes& out);

// A picture as libpng reads it at full depth: every format widened to RGBA of 16-bit samples
// (8-bit samples v as v x 257, no alpha as 65535), nothing cut. Pixel words hold blue in bits
// 0-15, green in 16-31, red in 32-47 and alpha in 48-63.
struct WidePicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;   // as the header states it
    int colorType = 0;  // as the header states it
    int interlace = 0;
    std::vector<uint64_t> words;  // rows from the top
};
bool DecodeWithLibpngAt16(const Bytes& png, WidePicture& out, std::string* error = nullptr);

}  // namespace testsupport
