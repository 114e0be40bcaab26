// BMP files as the 32-bit image the fix works on, and back. Only an uncompressed 32-bit BMP
// whose fourth bytes are not all 0 is read into an image (and, when asked, one with alpha
// masks in the plain byte order); every other BMP is left as designed.
// The image is written back in the layout it was read with (header size, row order,
// resolution). Both functions may run on several threads at once.
#pragma once

#include "app/fix/DecodedImage.h"
#include "app/fix/FileOutcome.h"

class TBitmap;
class TMemoryStream;

struct BmpDecodeOptions {
    // Also read 32-bit files whose colour masks are the plain byte order with an alpha mask
    // (BmpAlphaMasks.h), and write them back with their own header. The window leaves every
    // BMP with colour masks alone.
    bool AlphaMasks = false;
};

// The file's bytes as a 32-bit image; or no image, with the outcome and its reason in result
// (damaged, or left as designed). The bytes are released once read. Running out of memory is
// thrown.
DecodedImage DecodeBmpImage(TMemoryStream& bytes, const BmpDecodeOptions& options,
                            FileResult& result);
// With the default options: what the window reads.
DecodedImage DecodeBmpImage(TMemoryStream& bytes, FileResult& result);
// Writes the new file into out. Throws the drawing layer's errors.
void EncodeBmpImage(TBitmap& image, TMemoryStream& out);
// The same, between the source's own bytes when it kept them.
void EncodeBmpImage(DecodedImage& decoded, TMemoryStream& out);
