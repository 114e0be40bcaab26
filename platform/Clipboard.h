// An in-process clipboard: one bitmap format holding a bitmap handle and a palette handle,
// enough for the image objects' copy and paste. The clipboard owns what it holds.
#pragma once

#include <cstdint>

#include "platform/Gdi.h"

// Replaces the clipboard's content; the clipboard takes ownership of both handles (either
// may be null).
void ClipboardSetBitmap(HBITMAP bitmap, HPALETTE palette);
// The handles held (owned by the clipboard; valid until the next set or clear).
HBITMAP ClipboardBitmap();
HPALETTE ClipboardPalette();
void ClipboardClear();
