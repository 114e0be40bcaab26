#include "filter/SrgbTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The code nearest to `linear` by trying every code: the reference the table's search must
// agree with.
uint32_t NearestByTrial(const SrgbCodes& codes, float linear) {
    uint32_t best = 0;
    float distance = std::numeric_limits<float>::infinity();
    for (uint32_t code = 0; code <= codes.MaxCode(); ++code) {
        const float d = std::abs(codes.Linear(code) - linear);
        if (d <= distance) {  // a tie goes to the upper code
            best = code;
            distance = d;
        }
    }
    return best;
}

// Published points of the curve (IEC 61966-2-1's formula worked by hand): the ends, the
// linear segment, the joint, mid grey.
TEST(SrgbTransfer, MeetsPointsOfTheStandardCurve) {
    const struct {
        double stored;
        double linear;
    } points[] = {{0.0, 0.0},           {1.0, 1.0},
                  {0.02, 0.02 / 12.92}, {0.04045, 0.04045 / 12.92},
                  {0.5, 0.21404114},    {128.0 / 255.0, 0.21586050},
                  {0.8, 0.60382734}};
    for (const auto& p : points) {
        EXPECT_NEAR(SrgbToLinear(p.stored), p.linear, 1e-8) << p.stored;
        EXPECT_NEAR(LinearToSrgb(p.linear), p.stored, 1e-7) << p.stored;
    }
    // The two pieces meet, up to the standard's rounded constants (a gap of 2.3e-9): no jump
    // at the joint in either direction.
    EXPECT_NEAR(SrgbToLinear(0.04045 + 1e-12), SrgbToLinear(0.04045), 1e-8);
    EXPECT_NEAR(LinearToSrgb(0.0031308 + 1e-12), LinearToSrgb(0.0031308), 1e-6);
}

// Every code decodes to linear light that encodes back to the same code, at both depths, and
// the table rises strictly, so no two codes share a linear value.
TEST(SrgbTransfer, EveryCodeComesBackAtBothDepths) {
    for (int bits : {8, 16}) {
        const SrgbCodes codes(bits);
        ASSERT_EQ(codes.MaxCode(), bits == 8 ? 255u : 65535u);
        EXPECT_EQ(codes.Linear(0), 0.0f);
        EXPECT_EQ(codes.Linear(codes.MaxCode()), static_cast<float>(codes.MaxCode()));
        for (uint32_t code = 0; code <= codes.MaxCode(); ++code) {
            ASSERT_EQ(codes.Nearest(codes.Linear(code)), code) << bits << " bits";
            if (code > 0) {
                ASSERT_LT(codes.Linear(code - 1), codes.Linear(code)) << bits << " bits";
            }
            const double stored = static_cast<double>(code) / codes.MaxCode();
            ASSERT_NEAR(codes.Linear(code) / codes.MaxCode(), SrgbToLinear(stored), 1e-6);
        }
    }
}

TEST(SrgbTransfer, FindsTheNearestCodeInLinearLight) {
    const SrgbCodes& codes = SrgbCodes::EightBit();
    for (float linear = -3.0f; linear <= 258.0f; linear += 0.0137f) {
        ASSERT_EQ(codes.Nearest(linear), NearestByTrial(codes, linear)) << linear;
    }
    // At 16 bits, a value a quarter of the way from one code's linear light to the next's
    // belongs to the lower code, three quarters of the way to the upper.
    const SrgbCodes wide(16);
    for (uint32_t code = 0; code < 65535; code += 97) {
        const float between = 0.25f * wide.Linear(code) + 0.75f * wide.Linear(code + 1);
        ASSERT_EQ(wide.Nearest(between), code + 1);
        const float below = 0.75f * wide.Linear(code) + 0.25f * wide.Linear(code + 1);
        ASSERT_EQ(wide.Nearest(below), code);
    }
}

// Among the codes start + k * step, clipped to 0..255, the one nearest in linear light.
TEST(SrgbTransfer, FindsTheNearestAllowedStep) {
    const SrgbCodes& codes = SrgbCodes::EightBit();
    for (uint32_t start : {0u, 7u, 100u, 128u, 250u, 255u}) {
        for (float step : {1.0f, 12.0f, 16.0f}) {
            for (float linear = 0.0f; linear <= 255.0f; linear += 0.31f) {
                uint32_t best = start;
                float distance = std::numeric_limits<float>::infinity();
                for (int k = -300; k <= 300; ++k) {
                    const float raw = static_cast<float>(start) + static_cast<float>(k) * step;
                    const auto code = static_cast<uint32_t>(std::clamp(raw, 0.0f, 255.0f));
                    const float d = std::abs(codes.Linear(code) - linear);
                    if (d < distance) {
                        best = code;
                        distance = d;
                    }
                }
                const uint32_t got = codes.NearestInSteps(linear, start, step);
                ASSERT_EQ(std::abs(codes.Linear(got) - linear), distance)
                    << start << " " << step << " " << linear << " got " << got << " want " << best;
            }
        }
    }
}

}  // namespace
