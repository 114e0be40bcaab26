// A full alpha bleed, the reference the mip edge mode is measured against (not part of the
// product): ring after ring, every fully transparent pixel without a colour yet that touches
// a pixel with one (a visible pixel, or one coloured by an earlier ring) takes the mean colour
// of those of its eight neighbours, rounded to the nearest value, until every pixel has a
// colour. Visible pixels and alpha never change; an image without a visible pixel is left as
// it is. Works on 32-bit images.
#pragma once

class TBitmap;

void FullBleed(TBitmap& image);
