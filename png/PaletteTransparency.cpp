/*
 * Unpacks a palette image's pixel indexes and looks up their alpha in the tRNS chunk's table. The
 * alpha reader builds on the index reader and uses the caller's buffer for both steps.
 */
#include "png/PaletteTransparency.h"

#include "png/TChunkIHDR.h"
#include "png/TChunkPLTE.h"
#include "png/TChunktRNS.h"
#include "png/TPNGObject.h"
#include "png/format/PngFormat.h"

namespace {

// The header's presence is tested first because the header is then dereferenced.
bool IsPaletteImage(const TPNGObject& image) {
    return image.HasHeaderChunk() && image.HeaderChunk()->HeaderFields.ColorType == kColorPalette;
}

}  // namespace

bool HasPaletteAlpha(const TPNGObject& image) {
    if (!IsPaletteImage(image)) {
        return false;
    }
    const auto* transparency = image.ChunkSequence.FirstOfClass<TChunktRNS>();
    const auto* palette = image.ChunkSequence.FirstOfClass<TChunkPLTE>();
    if (!transparency || !palette) {
        return false;
    }
    // Only entries the palette really has are examined, so table values past its end do not count
    // as transparency.
    for (int32_t i = 0; i < palette->EntryCount && i < 256; ++i) {
        if (transparency->AlphaTable[static_cast<size_t>(i)] != 255) {
            return true;
        }
    }
    return false;
}

bool ReadPaletteAlphaRow(const TPNGObject& image, int32_t row, uint8_t* alpha) {
    if (!IsPaletteImage(image)) {
        return false;
    }
    const uint32_t width = image.HeaderChunk()->HeaderFields.Width;
    const auto* transparency = image.ChunkSequence.FirstOfClass<TChunktRNS>();
    if (!transparency) {
        for (uint32_t x = 0; x < width; ++x) {
            alpha[x] = 255;
        }
        return true;
    }
    // The result can be ignored: the image is already known to have a palette. Each index is then
    // replaced by its alpha in place, so no second buffer is needed.
    ReadPaletteIndexRow(image, row, alpha);
    for (uint32_t x = 0; x < width; ++x) {
        alpha[x] = transparency->AlphaTable[alpha[x]];
    }
    return true;
}

bool ReadPaletteIndexRow(const TPNGObject& image, int32_t row, uint8_t* indexes) {
    if (!IsPaletteImage(image)) {
        return false;
    }
    const TChunkIHDR& header = *image.HeaderChunk();
    const uint32_t width = header.HeaderFields.Width;
    // The pixel buffer holds the indexes at 1, 4 or 8 bits, the first pixel in the highest
    // bits of a byte; 2-bit indexes are held at 4 bits.
    const uint32_t bits = header.DibInfo.bmiHeader.biBitCount;
    const uint32_t mask = (1u << bits) - 1;
    const uint8_t* packed = image.PixelRow(row);
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t at = x * bits;
        // At 4 bits, pixel 3 starts at bit 12: byte 1, shifted by 8 - 4 - 4 = 0, its low half.
        // Pixel 2 starts at bit 8 and is shifted by 4, the high half.
        indexes[x] = static_cast<uint8_t>((packed[at / 8] >> (8 - bits - at % 8)) & mask);
    }
    return true;
}
