// Palettes for images of at most 256 colours. The order of the entries decides which index
// each pixel gets and so how well the index rows compress; every order puts the entries with
// alpha below 255 first, so the tRNS chunk stops at the last of them.
#pragma once

#include <cstdint>

#include "png/optimize/ColorCensus.h"
#include "png/optimize/SampleFormat.h"

enum class PaletteOrder : uint8_t {
    MostUsedFirst,  // by pixel count, the most used first
    FirstSeen,      // as the colours first appear from the top left
    ByLuminance,    // darkest first, so similar colours get near indexes
};

// Needs census.FitsPalette. Ties keep the order of first appearance, so the layout is the same
// on every run.
Palette LayOutPalette(const ColorCensus& census, PaletteOrder order);

// The palette as given, its entries at their indexes.
Palette KeepPaletteLayout(const std::vector<uint32_t>& entries, const uint8_t* indexes);

// The smallest grey depth (1, 2, 4 or 8) that holds every colour of a grey, opaque image
// exactly: a value v at depth d is v x 255 / (2^d - 1) at 8 bits. Needs census.FitsPalette.
uint8_t GreyBitDepth(const ColorCensus& census);
