// Reversing the row filters of PNG standard, section 9.2, in place. Sub, Average and Paeth
// chain from pixel to pixel, so they cannot run wider than one pixel; with SSE2 the samples
// of one pixel (2 to 8 bytes) are worked together in 16-bit lanes and the Paeth choice is made
// with masks instead of branches, which noisy pictures would mispredict at every byte. One-byte
// pixels and builds without SSE2 take the plain loops.
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#define QX_PIXEL_WIDE_FILTERS 1
#include <emmintrin.h>
#endif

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

// --- Plain loops: row and up point past the filter byte; left of the first pixel is zero ----

void UndoSub(uint8_t* row, size_t n, size_t d) {
    for (size_t i = d; i < n; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + row[i - d]);
    }
}

void UndoUp(uint8_t* __restrict row, const uint8_t* __restrict up, size_t n) {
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

// The predictor written as selections, which the compiler turns into conditional moves.
inline uint8_t SelectPaeth(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int notA = pb <= pc ? b : c;
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : notA);
}

void UndoPaeth(uint8_t* row, const uint8_t* up, size_t n, size_t d) {
    // With no left neighbour the predictor is the byte above.
    size_t first = d < n ? d : n;
    for (size_t i = 0; i < first; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + up[i]);
    }
    for (size_t i = d; i < n; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + SelectPaeth(row[i - d], up[i], up[i - d]));
    }
}

#if defined(QX_PIXEL_WIDE_FILTERS)

// --- One pixel of D bytes at a time (D = 2, 3, 4, 6 or 8) ----------------------------------

template <size_t D>
inline __m128i LoadPixelBytes(const uint8_t* p) {
    uint64_t bytes = 0;
    std::memcpy(&bytes, p, D);
    return _mm_cvtsi64_si128(static_cast<long long>(bytes));
}

template <size_t D>
inline void StorePixelBytes(uint8_t* p, __m128i bytes) {
    const auto value = static_cast<uint64_t>(_mm_cvtsi128_si64(bytes));
    std::memcpy(p, &value, D);
}

inline __m128i Widen(__m128i bytes) {
    return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

inline __m128i Narrow(__m128i lanes) {
    return _mm_packus_epi16(lanes, lanes);
}

inline __m128i AbsoluteLanes(__m128i x) {
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

// Lanes of when where mask is set, else of otherwise.
inline __m128i Choose(__m128i mask, __m128i when, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, when), _mm_andnot_si128(mask, otherwise));
}

template <size_t D>
void UndoSubPixels(uint8_t* row, size_t pixels) {
    __m128i left = _mm_setzero_si128();
    for (size_t k = 0; k < pixels; ++k, row += D) {
        left = _mm_add_epi8(LoadPixelBytes<D>(row), left);
        StorePixelBytes<D>(row, left);
    }
}

// The average is taken on bytes: pavgb rounds up, so the low bit where the two differ is taken
// off again, which leaves the floor of (left + up) / 2 without widening to 16 bits.
template <size_t D>
void UndoAveragePixels(uint8_t* row, const uint8_t* up, size_t pixels) {
    const __m128i ones = _mm_set1_epi8(1);
    __m128i left = _mm_setzero_si128();
    for (size_t k = 0; k < pixels; ++k, row += D, up += D) {
        const __m128i above = LoadPixelBytes<D>(up);
        const __m128i roundedUp = _mm_avg_epu8(left, above);
        const __m128i predicted =
            _mm_sub_epi8(roundedUp, _mm_and_si128(_mm_xor_si128(left, above), ones));
        left = _mm_add_epi8(LoadPixelBytes<D>(row), predicted);
        StorePixelBytes<D>(row, left);
    }
}

template <size_t D>
void UndoPaethPixels(uint8_t* row, const uint8_t* up, size_t pixels) {
    // Left and upper-left of the first pixel are zero, which makes the predictor the byte
    // above, as the standard asks.
    __m128i a = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();
    for (size_t k = 0; k < pixels; ++k, row += D, up += D) {
        const __m128i b = Widen(LoadPixelBytes<D>(up));
        const __m128i bc = _mm_sub_epi16(b, c);
        const __m128i ac = _mm_sub_epi16(a, c);
        const __m128i pa = AbsoluteLanes(bc);
        const __m128i pb = AbsoluteLanes(ac);
        const __m128i pc = AbsoluteLanes(_mm_add_epi16(bc, ac));
        // b unless pc is strictly nearer; a unless one of the others is strictly nearer.
        const __m128i notA = Choose(_mm_cmpgt_epi16(pb, pc), c, b);
        const __m128i predicted = Choose(_mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc)), notA, a);
        const __m128i value = _mm_add_epi8(LoadPixelBytes<D>(row), Narrow(predicted));
        StorePixelBytes<D>(row, value);
        a = Widen(value);
        c = b;
    }
}

// Runs the pixel-wide version for the strides PNG has; false for one-byte pixels.
template <template <size_t> class Undo, class... Args>
bool ForPixelStride(size_t d, Args... args) {
    switch (d) {
        case 2:
            Undo<2>::Run(args...);
            return true;
        case 3:
            Undo<3>::Run(args...);
            return true;
        case 4:
            Undo<4>::Run(args...);
            return true;
        case 6:
            Undo<6>::Run(args...);
            return true;
        case 8:
            Undo<8>::Run(args...);
            return true;
        default:
            return false;
    }
}

template <size_t D>
struct SubPixels {
    static void Run(uint8_t* row, size_t pixels) { UndoSubPixels<D>(row, pixels); }
};
template <size_t D>
struct AveragePixels {
    static void Run(uint8_t* row, const uint8_t* up, size_t pixels) {
        UndoAveragePixels<D>(row, up, pixels);
    }
};
template <size_t D>
struct PaethPixels {
    static void Run(uint8_t* row, const uint8_t* up, size_t pixels) {
        UndoPaethPixels<D>(row, up, pixels);
    }
};

// The whole pixels go through the wide loop; a row is always whole pixels for these strides,
// but a remainder would still be finished byte by byte.
void UndoSubRow(uint8_t* row, size_t n, size_t d) {
    if (!ForPixelStride<SubPixels>(d, row, n / d)) {
        UndoSub(row, n, d);
        return;
    }
    for (size_t i = n / d * d; i < n; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + row[i - d]);
    }
}

void UndoAverageRow(uint8_t* row, const uint8_t* up, size_t n, size_t d) {
    if (!ForPixelStride<AveragePixels>(d, row, up, n / d)) {
        UndoAverage(row, up, n, d);
        return;
    }
    for (size_t i = n / d * d; i < n; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + ((up[i] + row[i - d]) >> 1));
    }
}

void UndoPaethRow(uint8_t* row, const uint8_t* up, size_t n, size_t d) {
    if (!ForPixelStride<PaethPixels>(d, row, up, n / d)) {
        UndoPaeth(row, up, n, d);
        return;
    }
    for (size_t i = n / d * d; i < n; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + SelectPaeth(row[i - d], up[i], up[i - d]));
    }
}

#else

void UndoSubRow(uint8_t* row, size_t n, size_t d) {
    UndoSub(row, n, d);
}
void UndoAverageRow(uint8_t* row, const uint8_t* up, size_t n, size_t d) {
    UndoAverage(row, up, n, d);
}
void UndoPaethRow(uint8_t* row, const uint8_t* up, size_t n, size_t d) {
    UndoPaeth(row, up, n, d);
}

#endif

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
            UndoSubRow(row + 1, n, d);
            break;
        case 2:
            UndoUp(row + 1, up, n);
            break;
        case 3:
            UndoAverageRow(row + 1, up, n, d);
            break;
        case 4:
            UndoPaethRow(row + 1, up, n, d);
            break;
        default:
            break;
    }
}
