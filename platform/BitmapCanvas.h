// The canvas of a TBitmap: a memory device context that always has the bitmap's current
// handle selected, so drawing lands in the bitmap's pixels.
#pragma once

#include <memory>

#include "platform/TCanvas.h"

class TBitmap;

std::unique_ptr<TCanvas> MakeBitmapCanvas(TBitmap& bitmap);
