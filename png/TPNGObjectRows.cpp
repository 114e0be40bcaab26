/*
 * Answers row and size requests through the header chunk; the size methods first check that there
 * is one and give 0 without it, the row methods ask it directly.
 */
#include "png/PngExceptions.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"

uint8_t* TPNGObject::AlphaRow(int32_t row) const {
    return HeaderChunk()->AlphaRowAddress(static_cast<uint32_t>(row));
}

uint8_t* TPNGObject::PixelRow(int32_t row) const {
    return HeaderChunk()->PixelRowAddress(static_cast<uint32_t>(row));
}

int32_t TPNGObject::WidthInPixels() const {
    return HasHeaderChunk() ? static_cast<int32_t>(HeaderChunk()->HeaderFields.Width) : 0;
}

int32_t TPNGObject::HeightInPixels() const {
    return HasHeaderChunk() ? static_cast<int32_t>(HeaderChunk()->HeaderFields.Height) : 0;
}
