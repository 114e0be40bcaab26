// Row filters chosen by what each row costs in one growing zlib stream: every candidate row is
// compressed after all the rows chosen before it, with their whole window and the codes of
// the block they fall in, so a row that repeats an earlier one (a glyph, a band of one
// colour) is seen to cost little even when its bytes look expensive to the heuristics (the
// Brute strategy's short window of libdeflate's quickest level did not find these choices on
// pingus, even with 32 KiB of rows before). The approach and its
// tuning of zlib's search are those of ECT's incremental filter strategy (Felix Hanau's fork
// of lodepng); the code is ours, on the system's zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "png/optimize/ScanlinePacking.h"

// Rows first to first + count - 1 of lines as FilterScanlineRows writes them. The choice
// depends on zlib's version, as a zlib stream does, and on nothing else. Throws
// EPngOptimizeError when zlib fails.
void FilterRowsIncrementally(const Scanlines& lines, size_t stride, uint32_t first, uint32_t count,
                             std::vector<uint8_t>& out);
