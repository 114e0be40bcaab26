// Colour-key drawing of a device-independent bitmap: pixels of the key colour leave the
// destination unchanged.
#pragma once

#include "platform/Gdi.h"
#include "platform/TGraphic.h"

void DrawColorKeyed(HDC deviceContext, const void* pixels, const BITMAPINFO& description,
                    COLORREF keyColor, const TRect& rect);
