// BMP files assembled field by field as the format lays them out, so that expectations about
// BMP files do not lean on our own writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

// Little-endian fields, as BMP stores them.
void Put16(Bytes& out, uint16_t v);
void Put32(Bytes& out, uint32_t v);
uint32_t Get32(const Bytes& in, size_t at);

// The fields of a BMP file. Build() lays them out: file header, info header of headerSize
// bytes (12 for the core header; 52 and more carry the masks), masks after a 40-byte header
// when given, colour table, gap, pixels.
struct BmpFile {
    uint32_t headerSize = 40;
    int32_t width = 2;
    int32_t height = 2;  // negative: top-down
    uint16_t planes = 1;
    uint16_t bitCount = 32;
    uint32_t compression = 0;
    int32_t xPelsPerMeter = 3780;
    int32_t yPelsPerMeter = 2835;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
    std::vector<uint32_t> masks;       // in the header (size >= 52) or after a 40-byte one
    std::vector<uint32_t> colorTable;  // 0x00RRGGBB, written as blue, green, red, 0
    uint32_t gap = 0;                  // bytes between the table and the pixels
    Bytes pixels;                      // in file order

    uint32_t MaskBytesAfterHeader() const;
    uint32_t DataOffset() const;
    Bytes Build() const;
};

// 32-bit pixel rows given top row first, stored in the file's row order.
Bytes Rows32(const std::vector<uint32_t>& topFirst, int32_t width, bool topDown);
// A bottom-up 32-bit BMP with a 40-byte info header and no resolution, pixels given top row
// first as 0xAARRGGBB words.
Bytes Make32BitBmp(int32_t width, int32_t height, const std::vector<uint32_t>& topFirst);
// A colour table of n grey levels 0, 1, 2...
std::vector<uint32_t> GreyRamp(uint32_t n);

}  // namespace testsupport
