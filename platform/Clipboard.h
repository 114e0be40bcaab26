// An in-process clipboard: one bitmap format holding a bitmap handle and a palette handle,
// enough for the image objects' copy and paste. The clipboard owns what it holds. Every thread
// has a clipboard of its own, emptied when the thread ends: setting a clipboard deletes what it
// held, so one shared between threads would let one thread delete a bitmap another is still
// copying from.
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
