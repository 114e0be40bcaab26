// Whole-image row filter strategies (PNG standard, section 9): one filter type on every row,
// or a choice per row by a heuristic that guesses which filtered row deflate will store in the
// fewest bytes. Which strategy wins depends on the picture, so the optimiser tries several and
// compresses each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "png/optimize/ScanlinePacking.h"

enum class FilterStrategy : uint8_t {
    None,
    Sub,
    Up,
    Average,
    Paeth,
    // Per row, the least sum of the filtered bytes' magnitudes as signed numbers.
    MinSum,
    // Per row, the filtered bytes of least Shannon entropy.
    Entropy,
    // Per row, the fewest distinct pairs of neighbouring filtered bytes.
    Bigrams,
    // Per row, the filter whose row adds the fewest bytes to a quick deflate of the rows
    // written just before it. Much slower than the others.
    Brute,
    // Per row, the filter whose row adds the fewest bytes to one zlib stream of every row
    // chosen before it (IncrementalFilters.h). Slower still.
    Incremental,
};

// Row raw filtered with type (0-4) into out, prev being the row above (zeros for the first).
void FilterRowWithType(int type, const uint8_t* raw, const uint8_t* prev, uint8_t* out, size_t n,
                       size_t s);

// The image data before compression: for each row its filter type byte and the filtered
// bytes, (RowBytes + 1) x Height bytes in out (which is resized; its memory is reused). stride
// is the format's FilterStride().
void FilterScanlines(const Scanlines& lines, size_t stride, FilterStrategy strategy,
                     std::vector<uint8_t>& out);

// The same for rows first to first + count - 1 only (first + count <= lines.Height), each
// filtered as it is in the whole image: out holds count rows.
void FilterScanlineRows(const Scanlines& lines, size_t stride, FilterStrategy strategy,
                        uint32_t first, uint32_t count, std::vector<uint8_t>& out);
