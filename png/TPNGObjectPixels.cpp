#include "png/TPNGObject.h"

// Placeholders until single-pixel access, the logical palette and the clipboard are in place.

COLORREF TPNGObject::PixelColor(int32_t, int32_t) {
    return 0;
}

void TPNGObject::SetPixelColor(int32_t, int32_t, TColor) {}

HPALETTE TPNGObject::ObtainPalette() {
    return LogicalPaletteHandle;
}

void TPNGObject::ReadClipboardFormat(uint16_t, HANDLE, HPALETTE) {}

void TPNGObject::WriteClipboardFormat(uint16_t& format, HANDLE& data, HPALETTE& palette) {
    format = 0;
    data = nullptr;
    palette = nullptr;
}
