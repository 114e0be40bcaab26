/*
 * Overwrites the image in two steps, the filter's result seeding the solver.
 */
#include "tools/halo/LeastSquaresFloor.h"

#include "filter/FilterAlphaEdgesMip.h"

LeastSquaresReport LeastSquaresFloor(TBitmap& image) {
    FilterAlphaEdgesMip(image, 0);
    return SolveEdgeLeastSquares(image, kFloorSettings);
}
