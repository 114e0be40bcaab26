// The row kernels against the byte layouts they promise, at every width from 0 to 40 (the
// shuffled steps take four pixels and stop six short of the end), with guard bytes after each
// output that must stay untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/PixelShuffles.h"

namespace {

// Runs four row conversions on repeatable pseudo-random pixels and compares each output pixel with
// an expectation spelled out byte by byte. Inputs from Noise are exactly as long as the row, while
// outputs from Guarded carry a tail that ExpectGuardIntact inspects once the pixels have matched.
// The conversions for a width all run before the first check, each into buffers of its own, so a
// later one cannot hide what an earlier one wrote.
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 16;

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> bytes(n);
    // Unsigned arithmetic wraps, so a seed gives the same bytes on every run; seed 1 becomes
    // 1103527590, whose bits 16 to 23 give 198.
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

// An output buffer of n bytes followed by guard bytes.
std::vector<uint8_t> Guarded(size_t n) {
    // The row part starts as kGuard too, so a pixel the kernel skips keeps that value and fails
    // the comparison unless it happens to be expected.
    return std::vector<uint8_t>(n + kGuardBytes, kGuard);
}

void ExpectGuardIntact(const std::vector<uint8_t>& out, size_t n) {
    for (size_t i = n; i < out.size(); ++i) {
        // A failed ASSERT leaves only this helper, so the caller goes on to its remaining buffers.
        ASSERT_EQ(out[i], kGuard) << "written past the row at byte " << i;
    }
}

TEST(PixelShuffles, EveryKernelWritesItsLayoutAndNothingBeyond) {
    for (size_t n = 0; n <= 40; ++n) {
        SCOPED_TRACE(testing::Message() << n << " pixels");
        // The seed ranges 1 to 41, 100 to 140 and 200 to 240 do not overlap, so no two inputs
        // share a seed.
        const std::vector<uint8_t> rgba = Noise(4 * n, 1 + static_cast<uint32_t>(n));
        const std::vector<uint8_t> bgr = Noise(3 * n, 100 + static_cast<uint32_t>(n));
        const std::vector<uint8_t> alpha = Noise(n, 200 + static_cast<uint32_t>(n));

        std::vector<uint8_t> splitBgr = Guarded(3 * n);
        std::vector<uint8_t> splitAlpha = Guarded(n);
        SplitRgbaToBgrAndAlpha(rgba.data(), splitBgr.data(), splitAlpha.data(), n);
        std::vector<uint8_t> joined = Guarded(4 * n);
        JoinBgrAndAlphaToRgba(bgr.data(), alpha.data(), joined.data(), n);
        std::vector<uint8_t> words = Guarded(4 * n);
        WidenBgrToWords(bgr.data(), words.data(), n);
        std::vector<uint8_t> narrowed = Guarded(3 * n);
        NarrowWordsToBgr(rgba.data(), narrowed.data(), n);

        for (size_t x = 0; x < n; ++x) {
            const uint8_t* p = &rgba[4 * x];
            const uint8_t* q = &bgr[3 * x];
            ASSERT_EQ((std::vector<uint8_t>(&splitBgr[3 * x], &splitBgr[3 * x] + 3)),
                      (std::vector<uint8_t>{p[2], p[1], p[0]}))
                << "split, pixel " << x;
            ASSERT_EQ(splitAlpha[x], p[3]) << "split alpha, pixel " << x;
            ASSERT_EQ((std::vector<uint8_t>(&joined[4 * x], &joined[4 * x] + 4)),
                      (std::vector<uint8_t>{q[2], q[1], q[0], alpha[x]}))
                << "join, pixel " << x;
            // The fourth byte must be written as 0, since the buffer held kGuard there before.
            ASSERT_EQ((std::vector<uint8_t>(&words[4 * x], &words[4 * x] + 4)),
                      (std::vector<uint8_t>{q[0], q[1], q[2], 0}))
                << "widen, pixel " << x;
            ASSERT_EQ((std::vector<uint8_t>(&narrowed[3 * x], &narrowed[3 * x] + 3)),
                      (std::vector<uint8_t>{p[0], p[1], p[2]}))
                << "narrow, pixel " << x;
        }
        ExpectGuardIntact(splitBgr, 3 * n);
        ExpectGuardIntact(splitAlpha, n);
        ExpectGuardIntact(joined, 4 * n);
        ExpectGuardIntact(words, 4 * n);
        ExpectGuardIntact(narrowed, 3 * n);
    }
}

}  // namespace
