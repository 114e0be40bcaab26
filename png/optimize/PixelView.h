// The image the optimising encoder reads: the project's 32-bit image seen as rows of words,
// without owning them. Each word holds blue in bits 0-7, green in 8-15, red in 16-23 and alpha
// in 24-31.
#pragma once

#include <cstddef>
#include <cstdint>

struct PixelView {
    const uint32_t* Row0 = nullptr;  // the top row
    // From the start of one row to the start of the row below it, in words; negative when the
    // rows are stored bottom-up.
    ptrdiff_t RowStride = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;

    const uint32_t* Row(uint32_t y) const { return Row0 + static_cast<ptrdiff_t>(y) * RowStride; }
};

// The parts of a pixel word.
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
