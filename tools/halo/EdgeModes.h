// The edge modes the halo tool compares, each applied to a 32-bit image in place.
#pragma once

#include <array>
#include <cstdint>

#include "filter/FilterAlphaEdgesBest.h"

class TBitmap;

enum class EdgeMode {
    AsStored,     // the image as it came
    Ring,         // FilterAlphaEdges with the window's defaults: average, no fill colour
    RingFill,     // the same with the window's default fill colour, black
    FullBleed,    // the reference bleed of FullBleed.h
    Mip,          // FilterAlphaEdgesMip
    Best,         // FilterAlphaEdgesBest
    Floor,        // the least-squares reference of LeastSquaresFloor.h
    BestLinear,   // FilterAlphaEdgesBest solved in linear light
    FloorLinear,  // the least-squares reference solved in linear light
};

inline constexpr std::array<EdgeMode, 9> kEdgeModes = {
    EdgeMode::AsStored, EdgeMode::Ring,  EdgeMode::RingFill,   EdgeMode::FullBleed,  EdgeMode::Mip,
    EdgeMode::Best,     EdgeMode::Floor, EdgeMode::BestLinear, EdgeMode::FloorLinear};

const char* NameOfMode(EdgeMode mode);
// A short name for the command line: stored, ring, ring-fill, bleed, mip, best, floor,
// best-linear, floor-linear.
const char* KeywordOfMode(EdgeMode mode);

// `best` and `bestLinear` are the settings the best mode solves with after the mip fill, on the
// codes and in linear light, the product's own unless a measurement asks for others.
void ApplyEdgeMode(EdgeMode mode, TBitmap& image,
                   const LeastSquaresSettings& best = kBestFillSettings,
                   const LeastSquaresSettings& bestLinear = kLinearFillSettings);
