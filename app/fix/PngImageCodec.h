// PNG files as the 32-bit image the fix works on, and that image as a new PNG file. Only a PNG
// with an alpha channel is read into an image: one without (grey, RGB, palette, with or without
// tRNS) or an animated one is left as designed. What is written is always a plain 8-bit RGBA
// PNG, not interlaced, holding only the image. Both functions may run on several threads at
// once; they share nothing but the engines the options name.
#pragma once

#include <cstdint>

#include "app/fix/DecodedImage.h"
#include "app/fix/FileOutcome.h"

class TBitmap;
class TDeflateEngine;
class TInflateEngine;
class TMemoryStream;

struct PngDecodeOptions {
    // Reads the image data in one piece in place of zlib's stream; the pixels, outcomes and
    // messages are the same. Not owned; one engine may serve every thread (TInflateEngine).
    TInflateEngine* Inflate = nullptr;
};

struct PngEncodeOptions {
    // zlib level 0-9 for the image data. Any other value, as by default, writes at the level a
    // fresh image object has, which is also the level of every loaded one.
    int32_t Level = -1;
    // Compresses the image data in place of zlib's stream; null for zlib's exact bytes. Not
    // owned; one engine may serve every thread (TDeflateEngine).
    TDeflateEngine* Deflate = nullptr;
};

// The file's bytes as a 32-bit image carrying the PNG's alpha, with the loaded object's level;
// or no image, with the outcome and its reason in result (damaged, or left as designed). The
// bytes are released once decoded. Running out of memory while converting is thrown.
DecodedImage DecodePngImage(TMemoryStream& bytes, const PngDecodeOptions& options,
                            FileResult& result);
// Writes the new file into out: an 8-bit RGBA PNG with the image's alpha. Throws the codec's
// errors, and EInvalidGraphic for an image that is not 32 bits per pixel.
void EncodePngImage(TBitmap& image, const PngEncodeOptions& options, TMemoryStream& out);
