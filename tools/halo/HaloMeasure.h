// The halo measure: how far the colour a GPU shows for a texture with straight alpha strays
// from the colour it should show, at full size and at smaller mip levels. README.md beside
// this file defines it exactly.
#pragma once

#include <array>
#include <optional>

class TBitmap;

// The scales measured: the bilinear 2 x 2 footprint at full size, then box mip levels 1 to 4.
inline constexpr int kHaloScales = 5;
inline constexpr std::array<const char*, kHaloScales> kHaloScaleNames = {"bilinear", "mip1", "mip2",
                                                                         "mip3", "mip4"};

// How the texels are averaged: as their stored codes, or in linear light, as a GPU filters an
// sRGB texture (each code decoded by the sRGB transfer function, the means encoded back to
// sRGB, 0-255, unrounded, before they are compared).
enum class HaloLight { Stored, Linear };

const char* NameOfLight(HaloLight light);

// One scale's error: the alpha-weighted mean absolute difference of red, green and blue
// (0-255) between the plain and the alpha-weighted mean of each sample's texels. Empty when no
// sample has alpha above 0.
std::optional<double> BilinearHalo(const TBitmap& image, HaloLight light = HaloLight::Stored);
std::optional<double> MipHalo(const TBitmap& image, int level, HaloLight light = HaloLight::Stored);

// Every scale in the order of kHaloScaleNames.
std::array<std::optional<double>, kHaloScales> MeasureHalo(const TBitmap& image,
                                                           HaloLight light = HaloLight::Stored);
