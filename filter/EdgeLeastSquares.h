// The least-squares edge fill on an image whose fully transparent pixels already hold starting
// colours: the colours of the pixels the halo measure's samples see (EdgeUnknowns) are moved to
// where every sample's plain mean comes closest to its alpha-weighted mean, as
// HaloNormalEquations states the problem, then rounded and clipped to 0..255; or the same in
// linear light, for sRGB textures, encoded back to the nearest code. Visible pixels, alpha and
// the transparent pixels no sample sees never change.
//
// Conjugate gradients start from the colours the image holds, so where the samples leave a
// choice (a block whose mean alone is asked for) the colours stay as close to the start as the
// samples allow; the colours are kept within 0..255 while solving (ConjugateGradients.h), so
// that clipping them at the end moves nothing. Memory besides the image: about 0.16 bytes per
// pixel for the tiles, and per entry of the solver's vectors (EdgeUnknowns.h: at most one per
// pixel) 55 bytes when the three channels are solved together, which is done when that stays
// within 20 bytes per pixel of the image, otherwise 21 bytes with the channels solved one after
// another; what remains of the 20 bytes per pixel may keep the tiles' sample weights
// (HaloNormalEquations.h). At most about 21.2 bytes per pixel in all, and the results are the
// same bits whichever way the channels are solved.
//
// Works in place on one image on the calling thread; distinct images may be solved on distinct
// threads at once.
#pragma once

#include <array>
#include <cstdint>

#include "core/ImageView.h"

class TBitmap;

struct LeastSquaresSettings {
    float Smoothness = 0;  // mu of HaloNormalEquations.h; 0 for none
    int Rounds = 0;        // see ConjugateGradientLimits
    int IterationsPerRound = 0;
    double Tolerance = 0;
    // 0 lets the memory budget choose between solving the channels together and one after
    // another; 1 or 3 forces one way (the results are the same bits).
    int ChannelsTogether = 0;
    // The colours written to the first ring (transparent pixels that touch a visible pixel)
    // differ from the starting ones by whole multiples of this step; 1 is plain rounding. A
    // coarser step leaves small changes out where they cost the most bytes: the first ring
    // starts from the ring's neighbour average, which a PNG filter predicts well. The other
    // pixels lie in flat 4 x 4 blocks, cheap whatever their colour, and are always rounded.
    // Counted in 8-bit units: 16-bit samples move by 257 times as much.
    float Step = 1;
    // Solve in linear light (SrgbTransfer.h): the samples average the codes' linear light, and
    // each solved value is written as the sRGB code nearest to it in linear light (with Step,
    // the nearest of the allowed steps). Off: the codes themselves are averaged.
    bool Linear = false;
};

struct LeastSquaresReport {
    uint64_t Unknowns = 0;
    int ChannelsTogether = 0;         // 3, or 1 when solved one after another
    std::array<int, 3> Iterations{};  // blue, green, red
    std::array<double, 3> RelativeResidual{};
};

// Nothing happens to images that are not 32-bit or have no visible pixel.
LeastSquaresReport SolveEdgeLeastSquares(TBitmap& image, const LeastSquaresSettings& settings);
// The same on 8-bit or 16-bit samples, the colours solved in the samples' own range.
template <typename Sample>
LeastSquaresReport SolveEdgeLeastSquares(const ImageView<Sample>& image,
                                         const LeastSquaresSettings& settings);

// The most the solve takes beside a width x height image, whatever its alpha: as many entries
// as pixels at the most, within the 24 bytes a pixel given above with the tiles and what the
// allocator rounds.
uint64_t EdgeLeastSquaresMemory(uint32_t width, uint32_t height);
