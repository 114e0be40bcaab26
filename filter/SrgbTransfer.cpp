#include "filter/SrgbTransfer.h"

#include <algorithm>
#include <cmath>

double SrgbToLinear(double stored) {
    if (stored <= 0.04045) {
        return stored / 12.92;
    }
    return std::pow((stored + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double linear) {
    if (linear <= 0.0031308) {
        return linear * 12.92;
    }
    return 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

SrgbCodes::SrgbCodes(int bits) {
    const uint32_t top = bits == 16 ? 65535u : 255u;
    linear_.resize(size_t{top} + 1);
    midpoints_.resize(top);
    for (uint32_t code = 0; code <= top; ++code) {
        const double stored = static_cast<double>(code) / static_cast<double>(top);
        linear_[code] = static_cast<float>(static_cast<double>(top) * SrgbToLinear(stored));
    }
    for (uint32_t code = 0; code < top; ++code) {
        midpoints_[code] = 0.5f * (linear_[code] + linear_[code + 1]);
    }
}

uint32_t SrgbCodes::Nearest(float linear) const {
    // The codes below the value's place among the midpoints lie nearer to it than their upper
    // neighbours do, so that place is the nearest code.
    const auto place = std::upper_bound(midpoints_.begin(), midpoints_.end(), linear);
    return static_cast<uint32_t>(place - midpoints_.begin());
}

uint32_t SrgbCodes::NearestInSteps(float linear, uint32_t start, float step) const {
    if (step <= 1.0f) {
        return Nearest(linear);
    }
    // Linear light rises with the code, so the nearest allowed code is one of the two that
    // bracket the nearest code of all.
    const float top = static_cast<float>(MaxCode());
    const float begin = static_cast<float>(start);
    const float below = std::floor((static_cast<float>(Nearest(linear)) - begin) / step);
    uint32_t best = start;
    float bestDistance = -1.0f;
    for (float k : {below, below + 1.0f}) {
        const auto code = static_cast<uint32_t>(std::clamp(begin + k * step, 0.0f, top) + 0.5f);
        const float distance = std::abs(linear_[code] - linear);
        if (bestDistance < 0.0f || distance < bestDistance) {
            best = code;
            bestDistance = distance;
        }
    }
    return best;
}

const SrgbCodes& SrgbCodes::EightBit() {
    static const SrgbCodes codes(8);
    return codes;
}

const SrgbCodes& SrgbCodes::OfBits(unsigned bits) {
    if (bits != 16) {
        return EightBit();
    }
    static const SrgbCodes codes(16);
    return codes;
}
