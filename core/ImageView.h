// An image's pixel words seen by column and row, without owning them: one view for the 32-bit
// images of 8-bit samples and for images of 16-bit samples, so the edge filters and the
// optimising encoder are written once for both. A pixel word holds blue in its lowest sample,
// then green, red and alpha: bits 0-7, 8-15, 16-23, 24-31 of a 32-bit word for 8-bit samples,
// bits 0-15, 16-31, 32-47, 48-63 of a 64-bit word for 16-bit samples.
//
// Rows lie at a fixed distance from each other (downwards for top-down storage, upwards for
// bottom-up), so the view needs the address of row 0 and that distance only. A view of const
// samples only reads; a view of writable samples converts to one that only reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

template <typename Sample>
struct PixelWordFor;
template <>
struct PixelWordFor<uint8_t> {
    using Type = uint32_t;
};
template <>
struct PixelWordFor<uint16_t> {
    using Type = uint64_t;
};

// What a pixel word of samples of this type holds and how its parts are found.
template <typename Sample>
struct SampleTraits {
    using Value = std::remove_const_t<Sample>;
    using Word = typename PixelWordFor<Value>::Type;
    static constexpr unsigned kBits = 8 * sizeof(Value);
    static constexpr uint32_t kMax = (uint32_t{1} << kBits) - 1;
    static constexpr unsigned kAlphaShift = 3 * kBits;
    static constexpr Word kAlphaMask = Word{kMax} << kAlphaShift;

    // Channel 0 is blue, 1 green, 2 red and 3 alpha.
    static constexpr uint32_t Channel(Word word, int channel) {
        return static_cast<uint32_t>(word >> (kBits * static_cast<unsigned>(channel))) & kMax;
    }
    static constexpr uint32_t Alpha(Word word) {
        return static_cast<uint32_t>(word >> kAlphaShift);
    }
    static constexpr Word Compose(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) {
        return Word{blue} | Word{green} << kBits | Word{red} << (2 * kBits) |
               Word{alpha} << kAlphaShift;
    }
};

template <typename Sample>
using PixelWord = typename SampleTraits<Sample>::Word;

template <typename Sample>
struct ImageView {
    using Word =
        std::conditional_t<std::is_const_v<Sample>, const PixelWord<Sample>, PixelWord<Sample>>;

    Word* Top = nullptr;    // row 0, the top row
    ptrdiff_t RowStep = 0;  // words from the start of one row to the start of the row below
    int32_t Width = 0;
    int32_t Height = 0;

    Word* Row(int32_t y) const { return Top + RowStep * y; }

    operator ImageView<const Sample>() const requires(!std::is_const_v<Sample>) {
        return {Top, RowStep, Width, Height};
    }
};

// The word at column x, row y; positions outside the image read as 0, a transparent word.
template <typename Sample>
PixelWord<Sample> PixelAt(const ImageView<Sample>& view, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= view.Width || y >= view.Height) {
        return 0;
    }
    return view.Row(y)[x];
}

// Stores a word at a position inside the image.
template <typename Sample>
void SetPixelAt(const ImageView<Sample>& view, int32_t x, int32_t y, PixelWord<Sample> word) {
    view.Row(y)[x] = word;
}

// The parts of a pixel word, as samples of the word's size.
constexpr uint8_t BlueOf(uint32_t word) {
    return static_cast<uint8_t>(word);
}
constexpr uint8_t GreenOf(uint32_t word) {
    return static_cast<uint8_t>(word >> 8);
}
constexpr uint8_t RedOf(uint32_t word) {
    return static_cast<uint8_t>(word >> 16);
}
constexpr uint8_t AlphaOf(uint32_t word) {
    return static_cast<uint8_t>(word >> 24);
}
constexpr uint16_t BlueOf(uint64_t word) {
    return static_cast<uint16_t>(word);
}
constexpr uint16_t GreenOf(uint64_t word) {
    return static_cast<uint16_t>(word >> 16);
}
constexpr uint16_t RedOf(uint64_t word) {
    return static_cast<uint16_t>(word >> 32);
}
constexpr uint16_t AlphaOf(uint64_t word) {
    return static_cast<uint16_t>(word >> 48);
}
