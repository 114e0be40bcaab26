/*
 * Turns a colour census into palette entries and finds the bit depth that grey values need.
 * LayOutPalette sorts census positions rather than colours, so that GoesBefore can look up both a
 * word and its pixel count. Both layout functions set TranslucentEntries to the length of the
 * leading run whose alpha must be written.
 */
#include "png/optimize/PaletteLayout.h"

#include <algorithm>
#include <numeric>

namespace {

// Rec. 601 weights in integers; only the order matters.
uint32_t LuminanceOf(uint32_t word) {
    return 299u * RedOf(word) + 587u * GreenOf(word) + 114u * BlueOf(word);
}

// True when entry a goes before entry b (both numbers into census.Colors, a < b when equal).
bool GoesBefore(const ColorCensus& census, PaletteOrder order, size_t a, size_t b) {
    const uint32_t wordA = census.Colors[a];
    const uint32_t wordB = census.Colors[b];
    const bool translucentA = AlphaOf(wordA) < 255;
    const bool translucentB = AlphaOf(wordB) < 255;
    if (translucentA != translucentB) {
        return translucentA;
    }
    switch (order) {
        case PaletteOrder::MostUsedFirst:
            if (census.Counts[a] != census.Counts[b]) {
                return census.Counts[a] > census.Counts[b];
            }
            break;
        case PaletteOrder::ByLuminance:
            if (LuminanceOf(wordA) != LuminanceOf(wordB)) {
                return LuminanceOf(wordA) < LuminanceOf(wordB);
            }
            if (AlphaOf(wordA) != AlphaOf(wordB)) {
                return AlphaOf(wordA) < AlphaOf(wordB);
            }
            break;
        case PaletteOrder::FirstSeen:
            break;
    }
    // Census numbers are distinct, so no two entries tie and std::sort, which is not stable, has
    // only one possible result.
    return a < b;
}

}  // namespace

Palette LayOutPalette(const ColorCensus& census, PaletteOrder order) {
    std::vector<size_t> numbers(census.Colors.size());
    std::iota(numbers.begin(), numbers.end(), size_t{0});
    std::sort(numbers.begin(), numbers.end(),
              [&](size_t a, size_t b) { return GoesBefore(census, order, a, b); });
    Palette palette;
    palette.Entries.reserve(numbers.size());
    for (size_t number : numbers) {
        const uint32_t word = census.Colors[number];
        palette.Entries.push_back(word);
        // A plain count is enough: the sort put these entries in front.
        palette.TranslucentEntries += AlphaOf(word) < 255 ? 1u : 0u;
    }
    return palette;
}

Palette KeepPaletteLayout(const std::vector<uint32_t>& entries, const uint8_t* indexes) {
    Palette palette;
    palette.Entries = entries;
    palette.Indexes = indexes;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (AlphaOf(entries[i]) < 255) {
            // The given order must stay, so this is one past the last translucent entry, counting
            // opaque ones before it: alphas 255, 0, 255 give 2.
            palette.TranslucentEntries = static_cast<uint32_t>(i + 1);
        }
    }
    return palette;
}

uint8_t GreyBitDepth(const ColorCensus& census) {
    uint8_t depth = 1;
    for (uint32_t word : census.Colors) {
        const uint8_t grey = BlueOf(word);
        // Depth 4 holds multiples of 17, depth 2 multiples of 85, depth 1 only 0 and 255. Greys 0
        // and 85 give 2; adding 51 gives 4, adding 50 gives 8.
        if (grey % 17 != 0) {
            return 8;
        }
        if (grey % 85 != 0) {
            depth = 4;
        } else if (grey % 255 != 0 && depth < 2) {
            depth = 2;
        }
    }
    return depth;
}
