// 32-bit BMP files with colour masks that are the plain byte order of an uncompressed 32-bit
// file: BI_BITFIELDS with a header that holds an alpha mask too (the 56-byte V3 header, V4 and
// V5), blue 0x000000FF, green 0x0000FF00, red 0x00FF0000 and alpha 0xFF000000. That is what
// ImageMagick and GIMP write for a BMP with alpha. Their pixels are read as those of an
// uncompressed file, and written back between the file's own bytes: every header field, the
// masks, a colour profile, anything after the pixels stays as it was. Any thread may call
// these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TBitmap;
class TMemoryStream;

// What such a file holds around its pixels.
struct BmpFrame {
    std::vector<uint8_t> Before;  // the headers, masks and anything up to the pixels
    std::vector<uint8_t> After;   // anything after the pixels
    bool TopDown = false;         // rows stored from the top (a negative height)
};

// The file's pixels as a 32-bit image (rows from the top) and its frame, when the bytes are
// such a file holding all of its pixels; false for any other file, which is left to the
// ordinary reader's judgement. Running out of memory is thrown.
bool ReadAlphaMaskBmp(const uint8_t* data, size_t size, std::unique_ptr<TBitmap>& image,
                      std::shared_ptr<const BmpFrame>& frame);

// The image, of the size it was read at, back between its file's bytes.
void WriteAlphaMaskBmp(TBitmap& image, const BmpFrame& frame, TMemoryStream& out);
