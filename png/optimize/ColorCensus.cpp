#include "png/optimize/ColorCensus.h"

#include "png/optimize/ColorIndex.h"

namespace {

// Neighbouring pixels often repeat, so a run of one word costs one comparison per pixel.
void CountColors(const ImageView<const uint8_t>& image, ColorCensus& census) {
    ColorIndex index;
    std::vector<uint64_t> counts(ColorIndex::kMaxEntries, 0);
    std::vector<uint32_t> words(ColorIndex::kMaxEntries, 0);
    for (int32_t y = 0; y < image.Height; ++y) {
        const uint32_t* row = image.Row(y);
        uint32_t last = row[0];
        int number = 0;
        if (!index.Add(last, number)) {
            census.FitsPalette = false;
            return;
        }
        words[static_cast<size_t>(number)] = last;
        for (int32_t x = 0; x < image.Width; ++x) {
            if (row[x] != last) {
                last = row[x];
                if (!index.Add(last, number)) {
                    census.FitsPalette = false;
                    return;
                }
                words[static_cast<size_t>(number)] = last;
            }
            ++counts[static_cast<size_t>(number)];
        }
    }
    const size_t size = index.Size();
    census.Colors.assign(words.begin(), words.begin() + static_cast<ptrdiff_t>(size));
    census.Counts.assign(counts.begin(), counts.begin() + static_cast<ptrdiff_t>(size));
}

}  // namespace

ColorCensus TakeColorCensus(const ImageView<const uint8_t>& image) {
    ColorCensus census;
    // Red = green = blue exactly when the word's two low bytes equal the two bytes above them.
    uint32_t notGrey = 0;
    uint32_t alphaAnd = 0xFF000000u;
    for (int32_t y = 0; y < image.Height; ++y) {
        const uint32_t* row = image.Row(y);
        for (int32_t x = 0; x < image.Width; ++x) {
            notGrey |= (row[x] ^ (row[x] >> 8)) & 0xFFFFu;
            alphaAnd &= row[x];
        }
    }
    census.Grey = notGrey == 0;
    census.Opaque = alphaAnd == 0xFF000000u;
    CountColors(image, census);
    return census;
}

WideColorCensus TakeWideColorCensus(const ImageView<const uint16_t>& image) {
    // A sample v is 257 times its high byte exactly when its two bytes are equal, which the
    // word's bytes shifted by one byte show for all four samples at once.
    constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFu;
    uint64_t notGrey = 0;
    uint64_t notEight = 0;
    uint64_t alphaAnd = ~uint64_t{0};
    for (int32_t y = 0; y < image.Height; ++y) {
        const uint64_t* row = image.Row(y);
        for (int32_t x = 0; x < image.Width; ++x) {
            const uint64_t word = row[x];
            notGrey |= (word ^ (word >> 16)) & 0xFFFFFFFFu;
            notEight |= (word ^ (word >> 8)) & kLowBytes;
            alphaAnd &= word;
        }
    }
    WideColorCensus census;
    census.Grey = notGrey == 0;
    census.EightBits = notEight == 0;
    census.Opaque = AlphaOf(alphaAnd) == 0xFFFF;
    return census;
}
