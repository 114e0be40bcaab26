/*
 * Derives a pixel's bits from its number of samples, one for grey and palette, and a palette's
 * depth from its number of entries.
 */
#include "png/optimize/SampleFormat.h"

uint32_t SampleFormat::BitsPerPixel() const {
    switch (ColorType) {
        case kColorRgb:
            return 3u * BitDepth;
        case kColorGreyAlpha:
            return 2u * BitDepth;
        case kColorRgba:
            return 4u * BitDepth;
        default:
            return BitDepth;
    }
}

uint8_t PaletteBitDepth(size_t entries) {
    if (entries <= 2) {
        return 1;
    }
    if (entries <= 4) {
        return 2;
    }
    return entries <= 16 ? 4 : 8;
}
