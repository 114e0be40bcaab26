// The encoder's choice among the enabled row filters (PNG standard, section 9.2).
// Prediction always uses the unfiltered bytes of the row above, so each row's choice is
// independent of the choices made before it.
#include <algorithm>
#include <cstddef>

#include "png/TChunkIDAT.h"
#include "png/TPNGObject.h"
#include "png/format/ForwardFilters.h"

namespace {

// How well a filtered row is likely to compress: the number of bytes (from the third on) that
// repeat one of the two bytes before them. Rows shorter than three bytes score 0.
size_t RepetitionScore(const uint8_t* row, size_t n) {
    size_t score = 0;
    for (size_t k = 2; k < n; ++k) {
        score += (row[k] == row[k - 1] || row[k] == row[k - 2]) ? 1 : 0;
    }
    return score;
}

}  // namespace

uint8_t TChunkIDAT::ChooseFilter() {
    const auto n = static_cast<size_t>(ScanlineBytes);
    const auto s = static_cast<size_t>(PixelStride);
    // Only bits 0 to 4 name filter types; higher bits enable nothing.
    const uint8_t set = OwnerImage->EncoderFilterSet & 0x1F;
    const uint8_t* raw = PackedRow.data();
    const uint8_t* prev = FilterRows[0].data();
    if (set & (1u << 1)) {
        FilterRowSub(raw, FilterRows[1].data(), n, s);
    }
    if (set & (1u << 2)) {
        FilterRowUp(raw, prev, FilterRows[2].data(), n);
    }
    if (set & (1u << 3)) {
        FilterRowAverage(raw, prev, FilterRows[3].data(), n, s);
    }
    if (set & (1u << 4)) {
        FilterRowPaeth(raw, prev, FilterRows[4].data(), n, s);
    }
    // Entry 0 now holds this row unfiltered: the output of type 0 and the row above for the
    // next call. Exchanging the buffers saves copying it; the packer overwrites the old row
    // left in PackedRow.
    PackedRow.swap(FilterRows[0]);

    if (set == 0 || set == 1) {
        return 0;
    }
    // A single enabled type is used for every row without scoring.
    if ((set & (set - 1)) == 0) {
        uint8_t only = 0;
        while (!(set & (1u << only))) {
            ++only;
        }
        return only;
    }
    // The highest score wins; ties keep the lower type, and when nothing scores the row is
    // written unfiltered, also when None is not enabled.
    uint8_t choice = 0;
    size_t best = 0;
    for (uint8_t t = 0; t <= 4; ++t) {
        if (!(set & (1u << t))) {
            continue;
        }
        const size_t score = RepetitionScore(FilterRows[t].data(), n);
        if (score > best) {
            best = score;
            choice = t;
        }
    }
    return choice;
}
