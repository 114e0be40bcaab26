// The least-squares floor, the reference the best edge mode is measured against (not part of
// the product): the problem of HaloNormalEquations.h without any smoothness, started from
// FilterAlphaEdgesMip's colours and solved until conjugate gradients stall, rounded and
// clipped; or the same problem in linear light, encoded back to the nearest sRGB codes, the
// reference of the best mode's linear fill. README.md beside this file defines it exactly.
// Works on 32-bit images in place.
#pragma once

#include "filter/EdgeLeastSquares.h"

class TBitmap;

// Short rounds of six steps let the held values settle; the floor counts as solved when the
// residual on the free values has fallen to 10^-4 of where it started (or after 1000 rounds).
inline constexpr LeastSquaresSettings kFloorSettings{0.0f, 1000, 6, 1e-4};

LeastSquaresReport LeastSquaresFloor(TBitmap& image, bool linear = false);
