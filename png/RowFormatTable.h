// The one table of colour type and bit depth pairs the codec can carry between PNG scanlines and
// its pixel buffers. The decoder picks its row copiers and the encoder its row packers from the
// same entry, so both accept exactly the same images.
#pragma once

#include <cstdint>

// How the samples of a scanline relate to the pixel buffer.
enum class TRowFormatKind : uint8_t {
    IndexedPacked,  // grey or palette at 1, 4 or 8 bits: scanline and buffer packing agree
    Gray2,          // 2-bit grey, held as 4-bit values sample x 5 for a 16-level ramp
    Palette2,       // 2-bit palette index, held as a 4-bit index
    Indexed16,      // 16-bit grey (or palette): the high byte as an 8-bit index
    Rgb8,
    Rgb16,
    GrayAlpha8,
    GrayAlpha16,
    Rgba8,
    Rgba16,
};

struct TRowFormat {
    uint8_t ColorType;
    uint8_t BitDepth;
    uint8_t BufferBits;   // bits per pixel in the pixel buffer: 1, 4, 8 or 24
    bool UsesColorTable;  // the buffer holds colour-table indexes
    bool HasAlpha;        // the image has a separate alpha buffer
    TRowFormatKind Kind;
};

// The entry for a pair, or null when the codec has no copier for it (unknown colour
// types, sub-byte depths for RGB or alpha types, and unusual depths such as 3 or 5).
const TRowFormat* FindRowFormat(uint8_t colorType, uint8_t bitDepth);

// Bits per pixel of the pixel buffer for a header, by the buffer layout rules: 24 for colour
// types 2 and 6 whatever the depth; for 0, 3 and 4 the depth at 1, 4 and 8, 4 at 2 and 8 at
// 16; 0 for anything else. usesColorTable is set for the indexed layouts only.
uint32_t BufferBitsFor(uint8_t colorType, uint8_t bitDepth, bool& usesColorTable);
