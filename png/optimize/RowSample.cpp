/*
 * Picks the rows on which candidates are compared and filters just those, joining the bands into
 * one buffer.
 */
#include "png/optimize/RowSample.h"

#include <algorithm>

std::vector<RowBand> RankingRows(uint32_t height, size_t rowBytes, size_t wholeUpTo) {
    // rowBytes + 1 cannot wrap: rows are at most a few times 65535 pixels' bytes.
    if ((rowBytes + 1) * height <= wholeUpTo) {
        return {{0, height}};
    }
    const uint32_t groupRows = kSampleBandRows * kSampleShare;
    // At least one group, so an image of fewer than 128 rows still gives a band. A height of 300
    // gives two groups, rows 0-127 and 128-299, whose bands start at rows 56 and 206.
    const uint32_t groups = std::max<uint32_t>(1, height / groupRows);
    std::vector<RowBand> bands;
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t begin = g * groupRows;
        const uint32_t end = g + 1 == groups ? height : begin + groupRows;
        // The minimum matters only for images of fewer than 16 rows, which are then taken whole.
        const uint32_t count = std::min(kSampleBandRows, end - begin);
        bands.push_back({begin + (end - begin - count) / 2, count});
    }
    return bands;
}

uint32_t RowsIn(const std::vector<RowBand>& bands) {
    uint32_t rows = 0;
    for (const RowBand& band : bands) {
        rows += band.Count;
    }
    return rows;
}

void FilterRowBands(const Scanlines& lines, size_t stride, FilterStrategy strategy,
                    const std::vector<RowBand>& bands, std::vector<uint8_t>& out) {
    // A single band is filtered straight into out, without the copy through a second buffer.
    if (bands.size() == 1) {
        FilterScanlineRows(lines, stride, strategy, bands[0].First, bands[0].Count, out);
        return;
    }
    out.clear();
    std::vector<uint8_t> band;
    for (const RowBand& b : bands) {
        FilterScanlineRows(lines, stride, strategy, b.First, b.Count, band);
        out.insert(out.end(), band.begin(), band.end());
    }
}
