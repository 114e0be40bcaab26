// The alpha that a palette image's tRNS chunk gives its pixels (PNG standard, section
// 11.3.2.1): one value per palette entry, 255 for the entries past the chunk's data. The codec
// keeps a palette image's pixels as indexes and its tRNS chunk apart; this puts the two
// together for callers that want every pixel's alpha.
#pragma once

#include <cstdint>

class TPNGObject;

// True for a palette image (colour type 3) whose tRNS chunk gives at least one of its palette
// entries alpha below 255.
bool HasPaletteAlpha(const TPNGObject& image);

// Writes the alpha of each pixel of a row (0 is the top row; not checked) of a palette image,
// 255 for every pixel when it has no tRNS chunk. False, writing nothing, for any other colour
// type. alpha must hold the image's width.
bool ReadPaletteAlphaRow(const TPNGObject& image, int32_t row, uint8_t* alpha);
// Writes the palette index of each pixel of a row (0 is the top row; not checked) of a palette
// image. False, writing nothing, for any other colour type. indexes must hold the image's width.
bool ReadPaletteIndexRow(const TPNGObject& image, int32_t row, uint8_t* indexes);
