// Decoding of BMP files into a device-independent bitmap plus what the file carried for
// writing it back (row order, resolution, colours important, colour table, core header).
#pragma once

#include <memory>

#include "platform/GdiObjects.h"
#include "platform/TBitmap.h"

class TStream;

struct BmpImage {
    std::unique_ptr<GdiBitmap> bitmap;
    TBmpFileInfo info;
};

// Reads one BMP file from the stream's position. Throws EInvalidGraphic for data that is not
// a usable BMP file; nothing outside the result is changed then.
BmpImage ReadBmpFile(TStream& stream);
