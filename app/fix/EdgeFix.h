// The image step of the per-file fix: the alpha edge filter on a 32-bit image or one of 16-bit
// samples, optionally counting the pixels it changed.
#pragma once

#include <cstdint>

#include "app/fix/DecodedImage.h"
#include "app/fix/FixOptions.h"

class TBitmap;

// Runs the filter the options ask for. Gives the number of pixel words that differ afterwards
// when options.CountChanges is set, else 0.
uint64_t FixEdges(TBitmap& image, const FixOptions& options);
// The same on a decoded file's image.
uint64_t FixEdges(DecodedImage& decoded, const FixOptions& options);
// What FixEdges takes beside a width x height image of pixel words of sampleBytes (1 or 2) a
// sample: the filter's own working memory, and the copy that tells changed pixels when they are
// counted, a word a pixel (8 bytes for 16-bit samples).
uint64_t EdgeFixMemory(uint32_t width, uint32_t height, const FixOptions& options,
                       int sampleBytes = 1);
