// An image pyramid of alpha-weighted colour for the mip edge mode. A texel of level k covers
// 2^k x 2^k pixels of the image (fewer at the right and bottom edges of odd sizes) and holds
// the mean of their premultiplied colour and the mean of their coverage (alpha / 255), pixels
// outside the image counting as empty. Dividing the first by the second gives the colour the
// visible pixels under the texel average to, each weighted by its alpha.
//
// The image itself is level 0. The mip mode never needs level 1 (its transparent pixels that
// share a 2 x 2 texel with a visible pixel keep the first ring's colour) and works out level 2
// from the image four rows at a time, so the pyramid stores levels 3 and up only: with 16
// bytes a texel that is about 0.33 bytes per image pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// In the order of the bytes of a pixel word in memory, so four sums can be stored at once.
struct PyramidTexel {
    float Blue = 0;  // premultiplied means; after ResolveColours the colour shown
    float Green = 0;
    float Red = 0;
    float Coverage = 0;
};

struct PyramidLevel {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<PyramidTexel> Texels;

    size_t IndexOf(int32_t x, int32_t y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x);
    }
    PyramidTexel& At(int32_t x, int32_t y) { return Texels[IndexOf(x, y)]; }
    const PyramidTexel& At(int32_t x, int32_t y) const { return Texels[IndexOf(x, y)]; }
};

// Empty levels 3, 4, ... for an image of this size, down to the level of one texel.
std::vector<PyramidLevel> MakePyramidLevels(int32_t imageWidth, int32_t imageHeight);

// Fills every level after the first from the level before it: each texel is the mean of its
// four children, missing children (past an odd size) counting as empty.
void PullUp(std::vector<PyramidLevel>& levels);

// Turns the premultiplied means into the colour every texel shows, from the coarsest level
// down: a texel with any coverage shows its own alpha-weighted colour, an empty one the colour
// of the coarser texel above it. False when the coarsest texel is empty: then no pixel is
// visible and there is no colour to give.
bool ResolveColours(std::vector<PyramidLevel>& levels);
