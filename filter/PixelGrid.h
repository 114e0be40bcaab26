// Access to the pixel words of a 32-bit image by column and row, for the alpha edge filter.
// Rows lie at a fixed distance from each other in the bitmap's memory (downwards for top-down
// storage, upwards for bottom-up), so the grid needs the address of row 0 and that distance
// only: no per-row table, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

class TBitmap;

struct PixelGrid {
    uint32_t* top = nullptr;  // row 0, the top row
    ptrdiff_t rowStep = 0;    // words from one row to the row below it
    int32_t width = 0;
    int32_t height = 0;

    uint32_t* Row(int32_t y) const { return top + rowStep * y; }
};

// The grid of a 32-bit image; an empty grid (width or height 0) for an empty bitmap. The
// caller makes sure the image holds 32-bit pixels.
PixelGrid MakePixelGrid(TBitmap& image);

// The word at column x, row y; positions outside the image read as 0, a transparent word.
inline uint32_t PixelAt(const PixelGrid& grid, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= grid.width || y >= grid.height) {
        return 0;
    }
    return grid.Row(y)[x];
}

// Stores a word at a position inside the image.
inline void SetPixelAt(const PixelGrid& grid, int32_t x, int32_t y, uint32_t word) {
    grid.Row(y)[x] = word;
}
