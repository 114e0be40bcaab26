// The least-squares floor, the reference the best edge mode is measured against (not part of
// the product): the problem of HaloNormalEquations.h without any smoothness, started from
// FilterAlphaEdgesMip's colours and solved until conjugate gradients stall, rounded and
// clipped. README.md beside this file defines it exactly. Works on 32-bit images in place.
#pragma once

#include "filter/EdgeLeastSquares.h"

class TBitmap;

// The limits the floor is solved with: the residual 10^-5 of where it started, or 2000 steps.
inline constexpr LeastSquaresSettings kFloorSettings{0.0f, 50, 200, 1e-5};

LeastSquaresReport LeastSquaresFloor(TBitmap& image);
