/*
 * Derives the grid from the addresses of the bitmap's first two rows.
 */
#include "filter/PixelGrid.h"

#include "platform/TBitmap.h"

PixelGrid MakePixelGrid(TBitmap& image) {
    PixelGrid grid;
    uint8_t* first = image.ScanLine(0);
    if (!first || image.Width() <= 0) {
        return grid;
    }
    grid.top = reinterpret_cast<uint32_t*>(first);
    grid.width = image.Width();
    grid.height = image.Height();
    if (grid.height > 1) {
        // The cast keeps the division signed: bottom-up rows 12 bytes apart give -12 / 4 = -3.
        grid.rowStep = (image.ScanLine(1) - first) / static_cast<ptrdiff_t>(sizeof(uint32_t));
    }
    return grid;
}
