/*
 * Runs the mip fill, then solves on the same image with kFloorSettings, changing only the light.
 */
#include "tools/halo/LeastSquaresFloor.h"

#include "filter/FilterAlphaEdgesMip.h"

LeastSquaresReport LeastSquaresFloor(TBitmap& image, bool linear) {
    FilterAlphaEdgesMip(image, 0);
    LeastSquaresSettings settings = kFloorSettings;
    settings.Linear = linear;
    return SolveEdgeLeastSquares(image, settings);
}
