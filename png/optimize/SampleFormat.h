// The forms in which the optimiser can store an image's pixels: a PNG colour type and bit
// depth, and for palette images the palette itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "png/format/PngFormat.h"

struct Palette {
    std::vector<uint32_t> Entries;  // pixel words in the order of the PLTE chunk
    // Every entry from TranslucentEntries on has alpha 255, so the tRNS chunk holds the alpha
    // of the entries before it, and is left out when it is 0. A palette the optimiser lays out
    // puts all entries with alpha below 255 first; a given one may have opaque entries among
    // them.
    uint32_t TranslucentEntries = 0;
    // Each pixel's index, rows from the top, the image's width per row, when the caller gave
    // them (OptimizeSettings::GivenPalette); null when each pixel takes the entry of its word.
    const uint8_t* Indexes = nullptr;
};

struct SampleFormat {
    PngColorType ColorType = kColorRgba;
    // 1, 2, 4, 8 or 16; below 8 only for grey and palette, 16 not for it
    uint8_t BitDepth = kDepth8;
    Palette Colors;  // palette images only

    uint32_t BitsPerPixel() const;
    // What the row filters treat as one pixel: whole bytes, at least one.
    size_t FilterStride() const { return BitsPerPixel() < 8 ? 1 : BitsPerPixel() / 8; }
};

// The smallest depth at which n palette entries can be numbered.
uint8_t PaletteBitDepth(size_t entries);
