/*
 * Answers two questions about a colour type and bit depth: which entry of a constant table
 * describes the pair, and how wide a buffer pixel is. The two look-ups share no data, so a layout
 * change has to be made in both the table and the switch.
 */
#include "png/RowFormatTable.h"

#include "png/format/PngFormat.h"

namespace {

using K = TRowFormatKind;

// Every pair the codec decodes and encodes (PNG standard, section 11.2.2, plus 16-bit palette
// indexes, which are held like 16-bit grey).
constexpr TRowFormat kRowFormats[] = {
    {kColorGrey, 1, 1, true, false, K::IndexedPacked},
    {kColorGrey, 2, 4, true, false, K::Gray2},
    {kColorGrey, 4, 4, true, false, K::IndexedPacked},
    {kColorGrey, 8, 8, true, false, K::IndexedPacked},
    {kColorGrey, 16, 8, true, false, K::Indexed16},
    {kColorRgb, 8, 24, false, false, K::Rgb8},
    {kColorRgb, 16, 24, false, false, K::Rgb16},
    {kColorPalette, 1, 1, true, false, K::IndexedPacked},
    {kColorPalette, 2, 4, true, false, K::Palette2},
    {kColorPalette, 4, 4, true, false, K::IndexedPacked},
    {kColorPalette, 8, 8, true, false, K::IndexedPacked},
    {kColorPalette, 16, 8, true, false, K::Indexed16},
    {kColorGreyAlpha, 8, 8, true, true, K::GrayAlpha8},
    {kColorGreyAlpha, 16, 8, true, true, K::GrayAlpha16},
    {kColorRgba, 8, 24, false, true, K::Rgba8},
    {kColorRgba, 16, 24, false, true, K::Rgba16},
};

}  // namespace

// Pairs are unique in the table, so the scan order does not matter. The pointer refers to static
// storage: it stays valid and must not be freed.
const TRowFormat* FindRowFormat(uint8_t colorType, uint8_t bitDepth) {
    for (const TRowFormat& format : kRowFormats) {
        if (format.ColorType == colorType && format.BitDepth == bitDepth) {
            return &format;
        }
    }
    return nullptr;
}

// A non-zero width does not promise a table entry: grey with alpha at depth 2 gives 4 here, but
// FindRowFormat returns null.
uint32_t BufferBitsFor(uint8_t colorType, uint8_t bitDepth, bool& usesColorTable) {
    switch (colorType) {
        case kColorGrey:
        case kColorPalette:
        case kColorGreyAlpha:
            usesColorTable = true;
            switch (bitDepth) {
                case 1:
                case 4:
                case kDepth8:
                    return bitDepth;
                case 2:
                    // Five such pixels fill 20 bits, so three buffer bytes against two in the
                    // scanline.
                    return 4;
                case kDepth16:
                    return 8;
                default:
                    // Undoes the true set before the depth was checked.
                    usesColorTable = false;
                    return 0;
            }
        case kColorRgb:
        case kColorRgba:
            usesColorTable = false;
            return 24;
        default:
            usesColorTable = false;
            return 0;
    }
}
