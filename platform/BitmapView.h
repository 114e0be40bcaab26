// The pixel view (core/ImageView.h) of a 32-bit bitmap of the drawing layer.
#pragma once

#include <cstdint>

#include "core/ImageView.h"

class TBitmap;

// The view of a 32-bit bitmap; an empty view (width or height 0) for an empty bitmap. The
// caller makes sure the bitmap holds 32-bit pixels.
ImageView<uint8_t> ViewOfBitmap(TBitmap& image);
