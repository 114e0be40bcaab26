// The geometry and the pixel loop shared by every block transfer of the drawing layer (BitBlt,
// StretchBlt, StretchDIBits) and by the bitmap's own drawing onto a canvas.
//
// Stretching samples the nearest pixel. Along one axis, destination pixel i of n shows source
// pixel i * m / n of m, rounded down when enlarging and up when shrinking. The two roundings
// are chosen so that a shrink followed by the enlargement back (or the other way round) lands
// on the very pixels it came from: a mask made by stretching an image one way and applied to
// it the other way stays aligned with it. Negative extents mirror; every pixel outside either
// bitmap is left alone.
#pragma once

#include <cstdint>

#include "platform/GdiDibView.h"

// A run of pixel positions along one axis: low .. low + count - 1.
struct Span {
    int64_t low = 0;
    int64_t count = 0;
};

// A position and a signed extent as the platform's calls take them; a negative extent covers
// the pixels before the position.
Span SpanOf(int64_t start, int64_t extent);

struct StretchGeometry {
    Span destX, destY, sourceX, sourceY;
    bool mirrorX = false, mirrorY = false;
};

// Destination and source rectangles given as position and signed extents; the picture is
// mirrored along an axis where the two extents differ in sign.
StretchGeometry GeometryOf(int64_t x, int64_t y, int64_t width, int64_t height, int64_t xSrc,
                           int64_t ySrc, int64_t srcWidth, int64_t srcHeight);

// The source pixel index shown by destination pixel i when count source pixels are stretched
// over destCount destination pixels.
int64_t SampleIndex(int64_t destCount, int64_t sourceCount, int64_t i);

// Stretches pixels described by a view (source rows addressed from the top) onto the bitmap
// selected into dc with a raster operation, as StretchDIBits does. Indexed sources show their
// colour table; a monochrome destination takes 1 where the colour is dc's background colour.
// When key is not null, source pixels of that colour word leave the destination as it was.
// Returns the number of destination rows written; -1 when dc has no bitmap or rop is unknown.
int StretchViewOntoContext(HDC dc, const StretchGeometry& geometry, const DibView& source,
                           uint32_t rop, const uint32_t* key);

// Stretches between the bitmaps selected into two contexts, as StretchBlt does. Monochrome
// bitmaps meet colour ones by the contexts' colours: a colour source pixel equal to the source
// context's background colour becomes 1, others 0; a monochrome source's 0 bits take the
// destination context's text colour and its 1 bits the background colour. False when either
// context is unknown or has no bitmap, or rop is unknown.
bool StretchBetweenContexts(HDC dest, const StretchGeometry& geometry, HDC source, uint32_t rop);
