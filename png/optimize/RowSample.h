// The rows a large image's candidates are ranked on. Filtering and compressing every
// candidate whole was most of the optimiser's time on large images, and which candidate wins
// shows as well on an eighth of the rows: bands of rows spread from top to bottom, each row
// filtered against the row above it in the image, so every filter sees what it would see in
// the whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "png/optimize/FilterStrategies.h"
#include "png/optimize/ScanlinePacking.h"

struct RowBand {
    uint32_t First = 0;
    uint32_t Count = 0;
};

inline constexpr uint32_t kSampleBandRows = 16;
inline constexpr uint32_t kSampleShare = 8;  // one band in every kSampleShare

// One band of every row when the image's filtered data ((rowBytes + 1) x height) is at most
// wholeUpTo bytes; otherwise the middle kSampleBandRows rows of each group of
// kSampleBandRows x kSampleShare rows (the last group takes the rows left over).
std::vector<RowBand> RankingRows(uint32_t height, size_t rowBytes, size_t wholeUpTo);

uint32_t RowsIn(const std::vector<RowBand>& bands);

// The bands' filtered rows one after another in out, as FilterScanlineRows writes them.
void FilterRowBands(const Scanlines& lines, size_t stride, FilterStrategy strategy,
                    const std::vector<RowBand>& bands, std::vector<uint8_t>& out);
