#include <cstdlib>

#include "png/TChunkIDAT.h"

uint8_t TChunkIDAT::PaethPredict(uint8_t a, uint8_t b, uint8_t c) {
    // p = a + b - c; the distances of p to a, b and c, ties favouring a, then b.
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) {
        return a;
    }
    return pb <= pc ? b : c;
}

namespace {

// The filters of PNG standard, section 9.2, reversed in place. row and up point past the
// filter byte; the bytes left of the first pixel count as zero.
void UndoSub(uint8_t* row, size_t n, size_t d) {
    for (size_t i = d; i < n; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + row[i - d]);
    }
}

void UndoUp(uint8_t* row, const uint8_t* up, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + up[i]);
    }
}

void UndoAverage(uint8_t* row, const uint8_t* up, size_t n, size_t d) {
    size_t first = d < n ? d : n;
    for (size_t i = 0; i < first; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + (up[i] >> 1));
    }
    for (size_t i = d; i < n; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + ((up[i] + row[i - d]) >> 1));
    }
}

void UndoPaeth(uint8_t* row, const uint8_t* up, size_t n, size_t d) {
    // With no left neighbour the predictor is the byte above.
    size_t first = d < n ? d : n;
    for (size_t i = 0; i < first; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + up[i]);
    }
    for (size_t i = d; i < n; ++i) {
        row[i] =
            static_cast<uint8_t>(row[i] + TChunkIDAT::PaethPredict(row[i - d], up[i], up[i - d]));
    }
}

}  // namespace

void TChunkIDAT::UnfilterActiveRow() {
    uint8_t* row = RowBuffers[ActiveRow].data();
    const uint8_t* up = RowBuffers[ActiveRow ^ 1].data() + 1;
    const auto n = static_cast<size_t>(ScanlineBytes);
    const auto d = static_cast<size_t>(PixelStride);
    if (d == 0) {
        return;
    }
    // Types above 4 are not defined by PNG; such a row is kept as it came.
    switch (row[0]) {
        case 1:
            UndoSub(row + 1, n, d);
            break;
        case 2:
            UndoUp(row + 1, up, n);
            break;
        case 3:
            UndoAverage(row + 1, up, n, d);
            break;
        case 4:
            UndoPaeth(row + 1, up, n, d);
            break;
        default:
            break;
    }
}
