// The edge modes the halo tool compares, each applied to a 32-bit image in place.
#pragma once

#include <array>
#include <cstdint>

class TBitmap;

enum class EdgeMode {
    AsStored,   // the image as it came
    Ring,       // FilterAlphaEdges with the window's defaults: average, no fill colour
    RingFill,   // the same with the window's default fill colour, black
    FullBleed,  // the reference bleed of FullBleed.h
    Mip,        // FilterAlphaEdgesMip
    Best,       // FilterAlphaEdgesBest
    Floor,      // the least-squares reference of LeastSquaresFloor.h
};

inline constexpr std::array<EdgeMode, 7> kEdgeModes = {
    EdgeMode::AsStored, EdgeMode::Ring, EdgeMode::RingFill, EdgeMode::FullBleed,
    EdgeMode::Mip,      EdgeMode::Best, EdgeMode::Floor};

const char* NameOfMode(EdgeMode mode);

void ApplyEdgeMode(EdgeMode mode, TBitmap& image);
