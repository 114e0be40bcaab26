// The sRGB transfer function, for fills solved in linear light. An sRGB texture's texels are
// turned into linear light before a GPU filters them, so the halo such a texture shows is an
// error in linear light.
//
// The function is the standard piecewise one (IEC 61966-2-1): a stored value v in 0..1 means
// v / 12.92 of linear light up to 0.04045, ((v + 0.055) / 1.055)^2.4 above; linear values up
// to 0.0031308 encode as 12.92 l, above as 1.055 l^(1/2.4) - 0.055.
//
// SrgbCodes holds one depth's codes (8 bits: 0..255, 16 bits: 0..65535) decoded to linear light
// on the scale of the codes themselves (0..255 or 0..65535), so that a solver's bounds and
// steps mean the same in light as on the codes. Its tables are made once and only read afterwards:
// an object may be shared between threads.
#pragma once

#include <cstdint>
#include <vector>

// Linear light of a stored value, both 0..1.
double SrgbToLinear(double stored);
// The stored value of linear light, both 0..1: the continuous inverse of SrgbToLinear.
double LinearToSrgb(double linear);

class SrgbCodes {
public:
    explicit SrgbCodes(int bits);  // 8 or 16

    uint32_t MaxCode() const { return static_cast<uint32_t>(linear_.size() - 1); }
    // Code's linear light, 0..MaxCode(). Strictly increasing with the code.
    float Linear(uint32_t code) const { return linear_[code]; }
    // Every code's linear light, indexed by the code.
    const float* Table() const { return linear_.data(); }
    // The code whose linear light lies nearest to `linear` (values outside 0..MaxCode() go to
    // the end codes); halfway between two goes to the upper one.
    uint32_t Nearest(float linear) const;
    // Among start + k * step (k a whole number) clipped to 0..MaxCode(), the code whose linear
    // light lies nearest to `linear`.
    uint32_t NearestInSteps(float linear, uint32_t start, float step) const;

    // The 8-bit codes, made on first use; OfBits(16) the 16-bit ones.
    static const SrgbCodes& EightBit();
    static const SrgbCodes& OfBits(unsigned bits);

private:
    std::vector<float> linear_;
    std::vector<float> midpoints_;  // midpoints_[c]: halfway between codes c and c + 1
};
