// The mip edge mode of the alpha edge filter: after the same threshold step as
// FilterAlphaEdges, every fully transparent pixel takes the colour that the visible pixels
// around it average to, weighted by their alpha, at the scale the pixel is seen when the
// image is drawn smaller. The colours come from a pull-push pyramid: visible colour is
// averaged down level by level, weighted by alpha, and each level's empty texels are filled
// from the coarser level on the way back up. Transparent pixels next to visible ones keep the
// average of those neighbours as FilterAlphaEdges gives it.
//
// Visible pixels never change, and only the threshold step changes alpha. An image with no
// visible pixel keeps its colours. Works in place on 32-bit images (other formats are left
// alone) and on images of 16-bit samples. Takes about a third of a byte of memory per pixel
// besides the image.
#pragma once

#include <cstdint>

#include "core/ImageView.h"

class TBitmap;

void FilterAlphaEdgesMip(TBitmap& image, int32_t threshold);
template <typename Sample>
void FilterAlphaEdgesMip(const ImageView<Sample>& image, int32_t threshold);

// The memory the mip fill takes beside a width x height image: its pyramid from level 3 up
// (texels of 16 bytes for a 64th of the pixels and less: a third of a byte a pixel) and strips
// of four rows of level 2, within half a byte a pixel.
uint64_t FilterAlphaEdgesMipMemory(uint32_t width, uint32_t height);
