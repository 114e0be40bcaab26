// What the pixels of an image allow: which lossless reductions of its colour type exist.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ImageView.h"

struct ColorCensus {
    bool Grey = true;    // red = green = blue in every pixel
    bool Opaque = true;  // alpha 255 in every pixel
    // At most 256 distinct words; Colors and Counts are then filled, else left empty.
    bool FitsPalette = true;
    std::vector<uint32_t> Colors;  // the distinct words in the order they first appear
    std::vector<uint64_t> Counts;  // how many pixels hold each of them
};

// One pass over the pixels. The view must be valid (every row readable).
ColorCensus TakeColorCensus(const ImageView<const uint8_t>& image);

// What 16-bit samples allow.
struct WideColorCensus {
    bool Grey = true;       // red = green = blue in every pixel
    bool Opaque = true;     // alpha 65535 in every pixel
    bool EightBits = true;  // every sample's low byte equals its high byte: 8 bits hold it
};

WideColorCensus TakeWideColorCensus(const ImageView<const uint16_t>& image);
