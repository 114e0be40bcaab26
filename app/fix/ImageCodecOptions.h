// How image files are read and written, each format taking the part that concerns it: a new
// setting of one format is a field of that format's own options.
#pragma once

#include "app/fix/BmpImageCodec.h"
#include "app/fix/PngImageCodec.h"

struct ImageCodecOptions {
    PngDecodeOptions PngDecode;
    PngEncodeOptions PngEncode;
    BmpDecodeOptions BmpDecode;
};
