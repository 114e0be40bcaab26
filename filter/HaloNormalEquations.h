// The normal equations of the least-squares edge fill, applied tile by tile without ever being
// stored.
//
// The unknowns are the colours of the pixels EdgeUnknowns numbers; every other pixel keeps the
// colour it holds. A sample is a set of texels a GPU averages with equal weights: the bilinear
// 2 x 2 footprint at every pixel (clamped at the right and bottom edges, where the last column
// or row counts twice) and the aligned 2^k x 2^k blocks of mip levels k = 1 to 4 (cut short at
// the edges). For a sample s with n texels, alpha sum A and alpha-weighted colour t, the plain
// mean of its texels should be t; the fill minimises, per colour channel,
//
//     sum over samples of W_s * (plain mean_s - t_s)^2  +  mu * sum over pairs (x_a - x_b)^2
//
// where W_s is the sample's coverage A / (255 n), scaled so that each scale's weights add up
// to the same total as the bilinear scale's (each scale counts the same), and the pairs are the
// horizontally and vertically neighbouring pixels of which at least one is an unknown (mu 0:
// no smoothness). Samples without alpha have no true colour and weigh 0.
//
// Half the gradient at the unknowns is sum_s c_s m_sp (S_s - n_s t_s) + mu * sum (x_p - x_q),
// with c_s = W_s / n_s^2, m_sp how often pixel p is a texel of s and S_s the sum of the
// sample's texels; the operator is the same without the targets, on values that are 0 away
// from the unknowns. Each tile of 16 x 16 pixels handles the mip blocks inside it, the pairs
// whose left or upper pixel lies in it and the bilinear samples whose top left texel lies in
// it, reaching one column and one row into the tiles on its right and below.
//
// Vectors hold the entries of EdgeUnknowns, one channel after the other: channel c of entry e
// is element c * Entries() + e. The operator reads 0 from, and may write anything to, the
// entries of pixels that are not unknowns. All arithmetic runs in one fixed order on one thread, so
// results are the same bits on every run; build with floating-point contraction off to keep them so
// on every machine. An object reads the image and the unknowns it was made with, which must outlive
// it and stay unchanged while it is used; it may be shared between threads that only call its const
// functions.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/ImageView.h"
#include "filter/EdgeUnknowns.h"

// What each unit of alpha in a sample weighs.
struct HaloScaleWeights {
    float Bilinear = 0;          // c_s = A * Bilinear
    std::array<float, 5> Mip{};  // for k = 1..4: c_s = A * Mip[k] / n^3
    float Smoothness = 0;        // mu, per neighbouring pair
};

// The weights of an image: each scale's total coverage summed in a fixed order. Mip weights
// are 0 for an image without a visible pixel.
template <typename Sample>
HaloScaleWeights MeasureScaleWeights(const ImageView<const Sample>& grid, float smoothness);

// The sample weights of one tile, kept between products when memory allows.
struct TileSampleWeights;

// Samples of 8 or 16 bits; the weights count alpha against its largest value, so the colours
// solved for are in the samples' own range.
template <typename Sample>
class HaloNormalEquations {
public:
    // Keeps the sample weights of every tile it visits when they fit in cacheBytes (1,364
    // bytes a tile); otherwise each product works them out from the image's alpha again. The
    // results are the same bits either way.
    HaloNormalEquations(const ImageView<const Sample>& grid, const EdgeUnknowns& unknowns,
                        float smoothness, uint64_t cacheBytes);
    ~HaloNormalEquations();
    HaloNormalEquations(const HaloNormalEquations&) = delete;
    HaloNormalEquations& operator=(const HaloNormalEquations&) = delete;

    // 1 over the operator's diagonal at every unknown's entry (the diagonal is above 0 there,
    // since some sample with alpha covers it) and 0 at every other entry.
    void InverseDiagonal(float* inverse) const;
    // Minus half the gradient at the colours the image holds now, for the channels firstChannel
    // to firstChannel + channels - 1 of each pixel word (0 blue, 1 green, 2 red). The problem is
    // posed on the stored codes, or, when valueOfCode is given (256 floats, indexed by the
    // code), on the values it maps them to: linear light, for a fill solved in linear light.
    // The operator is the same either way, since it reads only alpha.
    void Residual(int firstChannel, int channels, float* residual,
                  const float* valueOfCode = nullptr) const;
    // product = operator * values, both `channels` channels long.
    void Apply(int channels, const float* values, float* product) const;

private:
    ImageView<const Sample> grid_;
    const EdgeUnknowns& unknowns_;
    HaloScaleWeights weights_;
    std::vector<TileSampleWeights> cache_;
};
