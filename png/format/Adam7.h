// The seven passes of the Adam7 interlace method (PNG standard, section 8.2), shared by the
// decoder and the encoder.
#pragma once

#include <cstdint>

// One Adam7 pass (PNG standard, section 8.2): the rows RowStart, RowStart + RowStep, ... and in
// each the columns ColStart, ColStart + ColStep, ...
struct TAdam7Pass {
    uint32_t RowStart;
    uint32_t ColStart;
    uint32_t RowStep;
    uint32_t ColStep;
};
inline constexpr TAdam7Pass kAdam7Passes[7] = {
    {0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
    {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1},
};

// Number of columns a pass covers in an image of the width.
inline uint32_t Adam7PassWidth(const TAdam7Pass& pass, uint32_t width) {
    return width > pass.ColStart ? (width - pass.ColStart + pass.ColStep - 1) / pass.ColStep : 0;
}
// Number of rows a pass covers in an image of the height.
inline uint32_t Adam7PassHeight(const TAdam7Pass& pass, uint32_t height) {
    return height > pass.RowStart ? (height - pass.RowStart + pass.RowStep - 1) / pass.RowStep : 0;
}
