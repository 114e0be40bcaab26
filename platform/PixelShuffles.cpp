#include "platform/PixelShuffles.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define QX_SHUFFLE_KERNELS 1
#endif

namespace {

// --- Plain loops, also the tails of the shuffled ones ----------------------------------------

void SplitPlain(const uint8_t* rgba, uint8_t* bgr, uint8_t* alpha, size_t n) {
    for (size_t x = 0; x < n; ++x) {
        bgr[3 * x] = rgba[4 * x + 2];
        bgr[3 * x + 1] = rgba[4 * x + 1];
        bgr[3 * x + 2] = rgba[4 * x];
        alpha[x] = rgba[4 * x + 3];
    }
}

void JoinPlain(const uint8_t* bgr, const uint8_t* alpha, uint8_t* rgba, size_t n) {
    for (size_t x = 0; x < n; ++x) {
        rgba[4 * x] = bgr[3 * x + 2];
        rgba[4 * x + 1] = bgr[3 * x + 1];
        rgba[4 * x + 2] = bgr[3 * x];
        rgba[4 * x + 3] = alpha[x];
    }
}

void WidenPlain(const uint8_t* bgr, uint8_t* words, size_t n) {
    for (size_t x = 0; x < n; ++x) {
        words[4 * x] = bgr[3 * x];
        words[4 * x + 1] = bgr[3 * x + 1];
        words[4 * x + 2] = bgr[3 * x + 2];
        words[4 * x + 3] = 0;
    }
}

void NarrowPlain(const uint8_t* words, uint8_t* bgr, size_t n) {
    for (size_t x = 0; x < n; ++x) {
        bgr[3 * x] = words[4 * x];
        bgr[3 * x + 1] = words[4 * x + 1];
        bgr[3 * x + 2] = words[4 * x + 2];
    }
}

#if defined(QX_SHUFFLE_KERNELS)

// --- Four pixels per step with pshufb ---------------------------------------------------------
// A step reads or writes 16 bytes of 3-byte pixels where only 12 belong to its four pixels, so
// the shuffled loops stop while six pixels are left and the plain loop finishes the row: the
// extra bytes then always lie inside the row (and are rewritten by the next step).

// A shuffle index of -1 (bit 7 set) writes a zero byte.
#define QX_TARGET __attribute__((target("ssse3")))

QX_TARGET void SplitShuffled(const uint8_t* rgba, uint8_t* bgr, uint8_t* alpha, size_t n) {
    const __m128i toBgr = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m128i toAlpha =
        _mm_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    size_t x = 0;
    for (; x + 6 <= n; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 3 * x), _mm_shuffle_epi8(pixels, toBgr));
        const int alphas = _mm_cvtsi128_si32(_mm_shuffle_epi8(pixels, toAlpha));
        __builtin_memcpy(alpha + x, &alphas, 4);
    }
    SplitPlain(rgba + 4 * x, bgr + 3 * x, alpha + x, n - x);
}

QX_TARGET void JoinShuffled(const uint8_t* bgr, const uint8_t* alpha, uint8_t* rgba, size_t n) {
    // Red, green, blue from the 3-byte pixels with the fourth byte left zero, then the alpha
    // bytes moved to the fourth place of each pixel.
    const __m128i fromBgr = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alphaPlaces =
        _mm_setr_epi8(-1, -1, -1, 0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3);
    size_t x = 0;
    for (; x + 6 <= n; x += 4) {
        const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * x));
        int alphas;
        __builtin_memcpy(&alphas, alpha + x, 4);
        const __m128i joined =
            _mm_or_si128(_mm_shuffle_epi8(colours, fromBgr),
                         _mm_shuffle_epi8(_mm_cvtsi32_si128(alphas), alphaPlaces));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba + 4 * x), joined);
    }
    JoinPlain(bgr + 3 * x, alpha + x, rgba + 4 * x, n - x);
}

QX_TARGET void WidenShuffled(const uint8_t* bgr, uint8_t* words, size_t n) {
    const __m128i widen = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    size_t x = 0;
    for (; x + 6 <= n; x += 4) {
        const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + 4 * x),
                         _mm_shuffle_epi8(colours, widen));
    }
    WidenPlain(bgr + 3 * x, words + 4 * x, n - x);
}

QX_TARGET void NarrowShuffled(const uint8_t* words, uint8_t* bgr, size_t n) {
    const __m128i narrow = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    size_t x = 0;
    for (; x + 6 <= n; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 3 * x), _mm_shuffle_epi8(pixels, narrow));
    }
    NarrowPlain(words + 4 * x, bgr + 3 * x, n - x);
}

#undef QX_TARGET

bool HasShuffles() {
    // Asked once, whichever thread comes first; constant after that.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
}

#else

bool HasShuffles() {
    return false;
}

#endif

}  // namespace

void SplitRgbaToBgrAndAlpha(const uint8_t* rgba, uint8_t* bgr, uint8_t* alpha, size_t n) {
#if defined(QX_SHUFFLE_KERNELS)
    if (HasShuffles()) {
        SplitShuffled(rgba, bgr, alpha, n);
        return;
    }
#endif
    SplitPlain(rgba, bgr, alpha, n);
}

void JoinBgrAndAlphaToRgba(const uint8_t* bgr, const uint8_t* alpha, uint8_t* rgba, size_t n) {
#if defined(QX_SHUFFLE_KERNELS)
    if (HasShuffles()) {
        JoinShuffled(bgr, alpha, rgba, n);
        return;
    }
#endif
    JoinPlain(bgr, alpha, rgba, n);
}

void WidenBgrToWords(const uint8_t* bgr, uint8_t* words, size_t n) {
#if defined(QX_SHUFFLE_KERNELS)
    if (HasShuffles()) {
        WidenShuffled(bgr, words, n);
        return;
    }
#endif
    WidenPlain(bgr, words, n);
}

void NarrowWordsToBgr(const uint8_t* words, uint8_t* bgr, size_t n) {
#if defined(QX_SHUFFLE_KERNELS)
    if (HasShuffles()) {
        NarrowShuffled(words, bgr, n);
        return;
    }
#endif
    NarrowPlain(words, bgr, n);
}
