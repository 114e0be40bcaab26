#include "png/DrawColorKeyed.h"
#include "png/TPNGObject.h"

// Placeholders until drawing onto a canvas is in place: nothing is drawn.

void TPNGObject::PaintOnCanvas(TCanvas&, const TRect&) {}

void TPNGObject::DrawBlended(HDC, const TRect&) {}

void DrawColorKeyed(HDC, const void*, const BITMAPINFO&, COLORREF, const TRect&) {}
