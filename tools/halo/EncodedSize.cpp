/*
 * Encodes the image into a memory stream and returns the stream's length, so no file is written.
 * Colours go in through ReplaceWith and alpha separately, from the top byte of each pixel.
 */
#include "tools/halo/EncodedSize.h"

#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "png/TPNGObject.h"

size_t EncodedPngSize(TBitmap& image, int32_t level) {
    TPNGObject png;
    png.ReplaceWith(&image);
    // The alpha rows written below need this channel first.
    png.AddAlphaChannel();
    for (int32_t y = 0; y < image.Height(); ++y) {
        const auto* words = reinterpret_cast<const uint32_t*>(image.ScanLine(y));
        uint8_t* alpha = png.AlphaRow(y);
        for (int32_t x = 0; x < image.Width(); ++x) {
            alpha[x] = static_cast<uint8_t>(words[x] >> 24);
        }
    }
    png.DeflateLevel = static_cast<uint8_t>(level);
    TMemoryStream stream;
    png.WriteToStream(stream);
    return static_cast<size_t>(stream.Size());
}
