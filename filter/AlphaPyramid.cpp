/*
 * Builds a stack of ever coarser colour averages and turns it into colours. MakePyramidLevels
 * sizes the levels, the caller fills the first with premultiplied means, PullUp averages towards
 * the single top texel, and ResolveColours walks back down, so the calls must come in that order.
 * The texels are overwritten in place, so the walk down replaces the premultiplied means.
 */
#include "filter/AlphaPyramid.h"

#include <algorithm>

namespace {

// 5 gives 3 and 1 stays 1; unlike (side + 1) / 2 this cannot overflow.
int32_t HalfRoundedUp(int32_t side) {
    return side / 2 + side % 2;
}

void Accumulate(PyramidTexel& sum, const PyramidTexel& child) {
    sum.Red += child.Red;
    sum.Green += child.Green;
    sum.Blue += child.Blue;
    sum.Coverage += child.Coverage;
}

void PullLevel(const PyramidLevel& fine, PyramidLevel& coarse) {
    for (int32_t y = 0; y < coarse.Height; ++y) {
        for (int32_t x = 0; x < coarse.Width; ++x) {
            PyramidTexel sum;
            for (int32_t cy = 2 * y; cy < std::min(2 * y + 2, fine.Height); ++cy) {
                for (int32_t cx = 2 * x; cx < std::min(2 * x + 2, fine.Width); ++cx) {
                    Accumulate(sum, fine.At(cx, cy));
                }
            }
            // A quarter even at an edge with fewer children: a lone child of coverage 1 gives
            // 0.25, and its colour shrinks alike, so the later division restores it.
            sum.Red *= 0.25f;
            sum.Green *= 0.25f;
            sum.Blue *= 0.25f;
            sum.Coverage *= 0.25f;
            coarse.At(x, y) = sum;
        }
    }
}

// The texel's own colour from its premultiplied means.
void Unpremultiply(PyramidTexel& texel) {
    const float scale = 1.0f / texel.Coverage;
    texel.Red *= scale;
    texel.Green *= scale;
    texel.Blue *= scale;
}

void ResolveLevel(PyramidLevel& fine, const PyramidLevel& coarse) {
    for (int32_t y = 0; y < fine.Height; ++y) {
        for (int32_t x = 0; x < fine.Width; ++x) {
            PyramidTexel& texel = fine.At(x, y);
            if (texel.Coverage > 0) {
                Unpremultiply(texel);
            } else {
                // The coarser level must be resolved already, or a premultiplied mean would be
                // copied here.
                texel = coarse.At(x / 2, y / 2);
            }
        }
    }
}

}  // namespace

// Both sides must be at least 1, as 0 halves to 0 and the loop ends only at 1 x 1. A 100 x 20
// image gives 13 x 3, 7 x 2, 4 x 1, 2 x 1 and 1 x 1.
std::vector<PyramidLevel> MakePyramidLevels(int32_t imageWidth, int32_t imageHeight) {
    std::vector<PyramidLevel> levels;
    int32_t width = HalfRoundedUp(HalfRoundedUp(HalfRoundedUp(imageWidth)));
    int32_t height = HalfRoundedUp(HalfRoundedUp(HalfRoundedUp(imageHeight)));
    for (;;) {
        PyramidLevel level;
        level.Width = width;
        level.Height = height;
        level.Texels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        levels.push_back(std::move(level));
        if (width == 1 && height == 1) {
            return levels;
        }
        width = HalfRoundedUp(width);
        height = HalfRoundedUp(height);
    }
}

void PullUp(std::vector<PyramidLevel>& levels) {
    for (size_t k = 1; k < levels.size(); ++k) {
        PullLevel(levels[k - 1], levels[k]);
    }
}

bool ResolveColours(std::vector<PyramidLevel>& levels) {
    PyramidTexel& top = levels.back().At(0, 0);
    if (!(top.Coverage > 0)) {
        return false;
    }
    Unpremultiply(top);
    for (size_t k = levels.size() - 1; k > 0; --k) {
        ResolveLevel(levels[k - 1], levels[k]);
    }
    return true;
}
