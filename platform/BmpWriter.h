// Encoding of a device-independent bitmap as a BMP file, with what its source file carried:
// the row order, resolution, colours important, colour table and the choice of core header.
#pragma once

#include "platform/GdiObjects.h"
#include "platform/TBitmap.h"

class TStream;

// Writes the bitmap as one BMP file at the stream's position. A bitmap that came with a core
// header is written with one when the core header can describe it (bottom-up, uncompressed,
// sides below 65536); otherwise, and for every larger header, the 40-byte info header is
// written. Throws EInvalidGraphic when the file would exceed the format's 32-bit sizes.
void WriteBmpFile(TStream& stream, const GdiBitmap& bitmap, const TBmpFileInfo& info);
