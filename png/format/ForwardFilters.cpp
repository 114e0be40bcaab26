#include "png/format/ForwardFilters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The Paeth predictor (PNG standard, section 9.4): of left, above and upper left, the one
// nearest to left + above - upper left, ties favouring left, then above. Written as selections
// rather than branches, which noisy rows would mispredict at every byte.
inline uint8_t PaethOf(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int notA = pb <= pc ? b : c;
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : notA);
}

}  // namespace

void FilterRowSub(const uint8_t* __restrict raw, uint8_t* __restrict out, size_t n, size_t s) {
    const size_t first = std::min(s, n);
    std::memcpy(out, raw, first);
    for (size_t i = first; i < n; ++i) {
        out[i] = static_cast<uint8_t>(raw[i] - raw[i - s]);
    }
}

void FilterRowUp(const uint8_t* __restrict raw, const uint8_t* __restrict prev,
                 uint8_t* __restrict out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>(raw[i] - prev[i]);
    }
}

void FilterRowAverage(const uint8_t* __restrict raw, const uint8_t* __restrict prev,
                      uint8_t* __restrict out, size_t n, size_t s) {
    const size_t first = std::min(s, n);
    for (size_t i = 0; i < first; ++i) {
        out[i] = static_cast<uint8_t>(raw[i] - (prev[i] >> 1));
    }
    for (size_t i = first; i < n; ++i) {
        // The sum is taken in int, so it cannot overflow a byte before the halving.
        out[i] = static_cast<uint8_t>(raw[i] - ((raw[i - s] + prev[i]) >> 1));
    }
}

void FilterRowPaeth(const uint8_t* __restrict raw, const uint8_t* __restrict prev,
                    uint8_t* __restrict out, size_t n, size_t s) {
    // Without a left neighbour the predictor of (0, above, 0) is the byte above.
    const size_t first = std::min(s, n);
    for (size_t i = 0; i < first; ++i) {
        out[i] = static_cast<uint8_t>(raw[i] - prev[i]);
    }
    for (size_t i = first; i < n; ++i) {
        out[i] = static_cast<uint8_t>(raw[i] - PaethOf(raw[i - s], prev[i], prev[i - s]));
    }
}
