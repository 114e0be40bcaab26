/*
 * Works out how many bytes a scanline takes and how far back the row filters look, from the
 * header's width, colour type and bit depth.
 */
#include "png/TChunkIDAT.h"

#include <limits>

#include "png/TChunkIHDR.h"
#include "png/format/PngFormat.h"

const TChunkClassInfo TChunkIDAT::ClassInfo{"TChunkIDAT", &TChunk::ClassInfo,
                                            &ConstructChunk<TChunkIDAT>};

int64_t TChunkIDAT::BytesForPixels(uint32_t n, uint8_t colorType, uint8_t bitDepth) {
    // Widened before multiplying, since a large width times 16 bits does not fit in 32 bits.
    const int64_t bits = static_cast<int64_t>(n) * bitDepth;
    switch (colorType) {
        case kColorGrey:
        case kColorPalette:
            // Pixels may share bytes here, so a part-filled last byte counts whole: 10 pixels of 1
            // bit take (10 + 7) / 8 = 2 bytes.
            return (bits + 7) / 8;
        case kColorRgb:
            return bits * 3 / 8;
        case kColorGreyAlpha:
            return bits * 2 / 8;
        case kColorRgba:
            return bits * 4 / 8;
        default:
            return 0;
    }
}

TRowGeometry TChunkIDAT::RowLayout(const TChunkIHDR* header) {
    TRowGeometry geometry;
    if (!header) {
        return geometry;
    }
    const THeaderFields& fields = header->HeaderFields;
    int64_t scanline = BytesForPixels(fields.Width, fields.ColorType, fields.BitDepth);
    if (scanline > std::numeric_limits<int32_t>::max()) {
        // A row too long for the 32-bit field gives the same zero geometry as a missing header.
        return geometry;
    }
    geometry.ScanlineBytes = static_cast<int32_t>(scanline);
    // The filters' distance to the corresponding byte of the pixel on the left: one whole
    // pixel, at least one byte (PNG standard, section 9.2).
    const int32_t depth = fields.BitDepth;
    switch (fields.ColorType) {
        case kColorGrey:
            geometry.PixelStride = depth == kDepth16 ? 2 : 1;
            break;
        case kColorPalette:
            geometry.PixelStride = 1;
            break;
        case kColorRgb:
            geometry.PixelStride = depth * 3 / 8;
            break;
        case kColorGreyAlpha:
            geometry.PixelStride = depth * 2 / 8;
            break;
        case kColorRgba:
            // At 16 bits this is 16 * 4 / 8 = 8 bytes, and at 8 bits it is 4.
            geometry.PixelStride = depth * 4 / 8;
            break;
        default:
            geometry.PixelStride = 0;
            break;
    }
    return geometry;
}
