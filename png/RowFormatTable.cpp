/*
 * Maps a PNG colour type and bit depth to the in-memory layout in two independent ways: a search
 * of a constant table for the full entry, and a switch that works out just the buffer depth and
 * colour-table flag. The switch never reads the table, so a changed depth must be changed in both.
 */
#include "png/RowFormatTable.h"

namespace {

using K = TRowFormatKind;

// Every pair the codec decodes and encodes (PNG standard, section 11.2.2, plus 16-bit palette
// indexes, which are held like 16-bit grey).
constexpr TRowFormat kRowFormats[] = {
    {0, 1, 1, true, false, K::IndexedPacked}, {0, 2, 4, true, false, K::Gray2},
    {0, 4, 4, true, false, K::IndexedPacked}, {0, 8, 8, true, false, K::IndexedPacked},
    {0, 16, 8, true, false, K::Indexed16},    {2, 8, 24, false, false, K::Rgb8},
    {2, 16, 24, false, false, K::Rgb16},      {3, 1, 1, true, false, K::IndexedPacked},
    {3, 2, 4, true, false, K::Palette2},      {3, 4, 4, true, false, K::IndexedPacked},
    {3, 8, 8, true, false, K::IndexedPacked}, {3, 16, 8, true, false, K::Indexed16},
    {4, 8, 8, true, true, K::GrayAlpha8},     {4, 16, 8, true, true, K::GrayAlpha16},
    {6, 8, 24, false, true, K::Rgba8},        {6, 16, 24, false, true, K::Rgba16},
};

}  // namespace

// The result points into the static table, so it stays valid for the whole run and is not the
// caller's to free.
const TRowFormat* FindRowFormat(uint8_t colorType, uint8_t bitDepth) {
    for (const TRowFormat& format : kRowFormats) {
        if (format.ColorType == colorType && format.BitDepth == bitDepth) {
            return &format;
        }
    }
    return nullptr;
}

// Looser than the table: type 2 at depth 3 gives 24 here, while FindRowFormat returns null, so a
// nonzero result does not prove a copier exists.
uint32_t BufferBitsFor(uint8_t colorType, uint8_t bitDepth, bool& usesColorTable) {
    switch (colorType) {
        case 0:
        case 3:
        case 4:
            usesColorTable = true;
            switch (bitDepth) {
                case 1:
                case 4:
                case 8:
                    return bitDepth;
                case 2:
                    return 4;
                case 16:
                    return 8;
                default:
                    // Takes back the flag set before the depth was checked, so a 0 result never
                    // leaves it true.
                    usesColorTable = false;
                    return 0;
            }
        case 2:
        case 6:
            usesColorTable = false;
            return 24;
        default:
            usesColorTable = false;
            return 0;
    }
}
