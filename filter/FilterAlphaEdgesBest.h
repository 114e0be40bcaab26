// The best edge mode of the alpha edge filter: after the same threshold step as
// FilterAlphaEdges, the fully transparent pixels that some sample of the halo measure sees
// (a bilinear footprint or a mip block of levels 1 to 4 with alpha in it) take the colours
// that bring every such sample's plain mean as close as possible to its alpha-weighted mean,
// in the least-squares sense of HaloNormalEquations.h, within 0..255. The solve starts from
// FilterAlphaEdgesMip's colours, which the transparent pixels no sample sees keep, and the
// changes in the first ring are rounded to coarser steps, which keeps the files small. In
// linear light (FillLight::Linear, for sRGB textures) the samples average the codes' linear
// light instead, and each colour becomes the sRGB code nearest to the solved light.
//
// Visible pixels never change, and only the threshold step changes alpha. An image with no
// visible pixel keeps its colours. Works in place on 32-bit images (other formats are left
// alone) and on images of 16-bit samples. Deterministic: the same bits on every run and
// machine. Memory besides the image: at most about 21.2 bytes per pixel (EdgeLeastSquares.h).
// May run on several threads at once, each on its own image.
#pragma once

#include <cstdint>

#include "filter/EdgeLeastSquares.h"

class TBitmap;

// Chosen by measurement on real sprite sets (docs/edge-modes.md has the figures): three rounds
// of five steps come within 9% of the converged floor at every scale on each set, at about
// fifteen products of the operator per channel (four steps per round missed that by a hair on
// one set); a smoothness term made the files larger, not smaller (it turns the flat 4 x 4
// blocks into gradients), so there is none; rounding the first ring's changes to steps of 16
// keeps the files within 5% of the mip fill's with the optimising encoder too, for less than
// 1% more halo than steps of 12.
inline constexpr LeastSquaresSettings kBestFillSettings{0.0f, 3, 5, 1e-2, 0, 16.0f};
// In linear light conjugate gradients need more steps for the same closeness: on the Hedgewars
// sample three rounds of five stay 13% above the linear floor at bilinear, and they stop early
// at the tolerance of 10^-2, which the plain fill's problem reaches when it is close enough.
// Four rounds of six to 10^-3 come within 9% of the linear floor at every scale on each set, as
// close as six rounds of five for fewer products of the operator.
inline constexpr LeastSquaresSettings kLinearFillSettings{0.0f, 4, 6, 1e-3, 0, 16.0f, true};

// How the samples average the colours: as the codes are stored, or in linear light, as a GPU
// filters an sRGB texture (the fill is then solved in linear light and encoded back to the
// nearest sRGB codes; the mip fill it starts from is the same either way).
enum class FillLight { Stored, Linear };

void FilterAlphaEdgesBest(TBitmap& image, int32_t threshold, FillLight light);
// The same with the codes as stored.
void FilterAlphaEdgesBest(TBitmap& image, int32_t threshold);
// The same on 8-bit or 16-bit samples.
template <typename Sample>
void FilterAlphaEdgesBest(const ImageView<Sample>& image, int32_t threshold, FillLight light);
template <typename Sample>
void FilterAlphaEdgesBest(const ImageView<Sample>& image, int32_t threshold);

// The memory the best fill takes beside a width x height image: the mip fill's, then the
// least-squares solve's (EdgeLeastSquaresMemory), while what the mip fill freed may still be
// held by the allocator.
uint64_t FilterAlphaEdgesBestMemory(uint32_t width, uint32_t height);
