// The fixed picture of a palette file, brought back within a palette. The edge fix gives fully
// transparent pixels colours of its own choosing, far more than a palette may have; a palette
// file holds 256 entries at most, and the entries its pixels still use keep their indexes, so
// that chunks naming an index stay true.
//
// An entry is kept when a pixel the fix left as it was uses it. Every other index up to 256 is
// free: unused entries of the source's palette and those only the changed pixels used. The
// colours the fix wants go on entries with alpha 0: exactly, when the new ones fit in the free
// entries; else each free entry takes the centre of a cluster of the wanted colours (weighted
// k-means, each pixel weighing one more than the alpha of its eight neighbours, so the colours
// that filtering mixes with visible pixels weigh most), and each pixel takes the nearest entry
// with alpha 0, kept or new. Visible pixels and every pixel's alpha stay as the fix left them.
//
// A changed pixel either had an entry of alpha 0, which is then kept or free, or had its alpha
// cleared by the threshold, and so did every pixel of its entry, which is then free: an entry of
// alpha 0 can always be had. Should none be, the changed pixels keep what they had. They keep it
// too when the source's own hidden colours are at least as near what the fix wants as the
// entries found, so a file this fix wrote is left as it is by the same fix.
#pragma once

#include <functional>

#include "app/fix/SourcePalette.h"

class TBitmap;

// image is the fixed picture (32 bits per pixel); palette was true of it before the fix. Both
// are changed so that palette is true of image again: every pixel's word is its entry's. False
// when the picture is as it was before the fix, every changed pixel put back.
bool LimitToPalette(TBitmap& image, SourcePalette& palette);

// Runs fix on the image, then LimitToPalette; and while that changes the picture, fix and
// LimitToPalette again on the result (a few rounds at most), so that the same fix run on the
// file written finds nothing to change and a second run leaves it byte for byte. Each round
// that changes the picture finds colours nearer what the fix wants; rarely are more than two
// needed.
void FixWithinPalette(TBitmap& image, SourcePalette& palette,
                      const std::function<void(TBitmap&)>& fix);
