// The decoder's row copiers: one per row format, storing an unfiltered scanline into the pixel
// buffer and the alpha buffer. Each works a whole row per call; the copier is chosen once per
// image. The pixel buffer is zero when allocated, so sub-byte pixels are merged into it with a
// bitwise or.
#pragma once

#include <cstdint>

#include "png/RowFormatTable.h"

struct TStoreRowContext {
    uint32_t Width = 0;                 // pixels in an image row
    uint32_t BitDepth = 0;              // bits per sample in the scanline
    uint32_t ScanlineBytes = 0;         // bytes of the scanline without its filter byte
    const uint8_t* LevelMap = nullptr;  // the image's DecodeLevelMap
    // The columns an Adam7 pass row covers: ColStart, ColStart + ColStep, ... (PassWidth of
    // them). Whole rows use 0, 1 and Width.
    uint32_t ColStart = 0;
    uint32_t ColStep = 1;
    uint32_t PassWidth = 0;
};

// source: the scanline bytes after the filter byte; pixels: the image row in the pixel buffer;
// alpha: the image row in the alpha buffer (null for formats without alpha).
using StoreRowFn = void (*)(const TStoreRowContext& context, const uint8_t* source, uint8_t* pixels,
                            uint8_t* alpha);

// The same row kept at full precision: wide holds one word per pixel of the image row (blue,
// green, red and alpha at 16 bits each, from the low bits up).
using StoreWideRowFn = void (*)(const TStoreRowContext& context, const uint8_t* source,
                                uint64_t* wide);

// StoreRow: whole rows of a non-interlaced image. StorePassRow: rows of an Adam7 pass.
// mapsLevels: the image's level map is not the identity, so colour samples go through it.
StoreRowFn SelectStoreRow(TRowFormatKind kind, bool mapsLevels);
StoreRowFn SelectStorePassRow(TRowFormatKind kind, bool mapsLevels);
// For the formats of 16-bit samples (grey, RGB, with or without alpha; a colour key is not
// alpha); null for every other format. pass: rows of an Adam7 pass.
StoreWideRowFn SelectStoreWideRow(TRowFormatKind kind, bool pass);
