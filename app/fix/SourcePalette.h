// The palette of a palette PNG that was read as an image with alpha, kept beside that image so
// the fixed picture can be written as a palette file again, its entries at their indexes.
#pragma once

#include <cstdint>
#include <vector>

struct SourcePalette {
    // PLTE's colours with tRNS's alpha, as pixel words (blue in bits 0-7, alpha in 24-31); at
    // most 256, and index i of Indexes names Entries[i].
    std::vector<uint32_t> Entries;
    // Each pixel's entry, rows from the top, the image's width per row. The image's word of
    // every pixel is always its entry's word.
    std::vector<uint8_t> Indexes;
};
