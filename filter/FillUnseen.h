// Gives the fully transparent pixels whose colour no measured scale can see the colour that
// costs the fewest bytes in the file, after an edge mode has done its work. A pixel is seen
// when a sample that holds a visible pixel covers it: at full size that is a bilinear 2 x 2
// footprint, which reaches the eight neighbours of a visible pixel (the ring); drawn smaller
// it is a box-filtered block of mip levels 1 to 4, all of which lie inside the aligned
// 16 x 16 block of level 4. Seen pixels, visible pixels and every alpha stay as they are.
// Works in place on 32-bit images (other formats are left alone) and on images of 16-bit
// samples.
#pragma once

#include "core/ImageView.h"

class TBitmap;

// The scales whose samples must show what the edge mode chose.
enum class SeenScales {
    FullSize,   // bilinear filtering at full size: the ring mode's promise
    MipLevels,  // bilinear filtering and mip levels 1 to 4: the mip and best modes' promise
};

void FillUnseenCheaply(TBitmap& image, SeenScales scales);
template <typename Sample>
void FillUnseenCheaply(const ImageView<Sample>& image, SeenScales scales);
