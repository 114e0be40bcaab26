// Single pixels, the logical palette of indexed images, and exchange with the clipboard through
// a platform bitmap. Every pixel access stays inside the bits of the pixel it names: indexes
// are read and written at the pixel buffer's own depth, and an index that would not fit its
// field is never stored.
#include <cstdint>

#include "platform/TBitmap.h"
#include "png/PngExceptions.h"
#include "png/TChunkIHDR.h"
#include "png/TChunkPLTE.h"
#include "png/TPNGObject.h"
#include "png/format/PngFormat.h"

namespace {

// Where one pixel of an indexed buffer lies: its byte and its field in that byte (the first
// pixel of a byte sits in the most significant bits).
struct IndexField {
    uint8_t* byte;
    uint32_t shift;
    uint32_t mask;  // the field's bits before shifting: 1, 15 or 255
};

IndexField FieldOf(uint8_t* row, int32_t x, uint32_t bits) {
    uint32_t perByte = 8 / bits;
    auto column = static_cast<uint32_t>(x);
    return IndexField{row + column / perByte, 8 - bits - bits * (column % perByte),
                      (1u << bits) - 1};
}

bool IsIndexDepth(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8;
}

uint32_t BufferBits(const TChunkIHDR& header) {
    return header.DibInfo.bmiHeader.biBitCount;
}

// The level a grey index stands for: 1 bit gives 0 or 255, 4 bits steps of 17, 8 bits itself.
uint8_t GreyLevelOf(uint32_t index, uint32_t bits) {
    uint32_t scale = bits == 1 ? 255u : (1u << bits) + 1;
    return static_cast<uint8_t>((index * scale) % 256);
}

// The grey index nearest to a colour at a buffer depth: the colour's mean level, rounded to
// the nearest of the 2, 16 or 256 levels the depth holds.
uint8_t NearestGreyIndex(COLORREF color, uint32_t bits) {
    uint32_t sum = (color & 0xFF) + ((color >> 8) & 0xFF) + ((color >> 16) & 0xFF);
    uint32_t level = (sum + 1) / 3;
    uint32_t step = 255 / ((1u << bits) - 1);  // 255, 17 or 1
    return static_cast<uint8_t>((level + step / 2) / step);
}

// The colour-table entry among the first count nearest to a colour (squared distance, the
// lowest index among equals), as the platform's palette search measures it.
uint8_t NearestTableIndex(const RGBQUAD* table, uint32_t count, COLORREF color) {
    int red = color & 0xFF, green = (color >> 8) & 0xFF, blue = (color >> 16) & 0xFF;
    uint32_t best = 0;
    int bestDistance = -1;
    for (uint32_t i = 0; i < count; ++i) {
        int dr = table[i].rgbRed - red, dg = table[i].rgbGreen - green,
            db = table[i].rgbBlue - blue;
        int distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

}  // namespace

COLORREF TPNGObject::PixelColor(int32_t x, int32_t y) {
    if (x < 0 || x > WidthInPixels() - 1 || y < 0 || y > HeightInPixels() - 1) {
        return 0;
    }
    const TChunkIHDR* header = HeaderChunk();
    const uint32_t bits = BufferBits(*header);
    if (!header->PixelBits) {
        return 0;
    }
    const uint8_t colorType = header->HeaderFields.ColorType;
    if ((colorType == kColorRgb || colorType == kColorRgba) && bits == 24) {
        const uint8_t* p = PixelRow(y) + 3 * static_cast<size_t>(x);
        return RGB(p[2], p[1], p[0]);
    }
    if ((colorType != kColorGrey && colorType != kColorPalette && colorType != kColorGreyAlpha) ||
        !IsIndexDepth(bits)) {
        return 0;
    }
    IndexField field = FieldOf(PixelRow(y), x, bits);
    auto index = static_cast<uint8_t>((*field.byte >> field.shift) & field.mask);
    if (colorType == kColorPalette) {
        // Without a palette chunk no index has a colour, as with an empty palette.
        const auto* palette = ChunkSequence.FirstOfClass<TChunkPLTE>();
        if (!palette) {
            RaiseCodecError<EPngError>(kPngErrorNoSuchPaletteEntry);
        }
        uint32_t e = palette->ColorEntry(index);
        return RGB(DecodeLevelMap[(e >> 16) & 0xFF], DecodeLevelMap[(e >> 8) & 0xFF],
                   DecodeLevelMap[e & 0xFF]);
    }
    // Grey, with or without alpha: the index is the grey level at the buffer's depth.
    uint8_t grey = DecodeLevelMap[GreyLevelOf(index, bits)];
    return RGB(grey, grey, grey);
}

void TPNGObject::SetPixelColor(int32_t x, int32_t y, TColor color) {
    if (x < 0 || x > WidthInPixels() - 1 || y < 0 || y > HeightInPixels() - 1) {
        return;
    }
    TChunkIHDR* header = HeaderChunk();
    const uint32_t bits = BufferBits(*header);
    if (!header->PixelBits) {
        return;
    }
    const uint8_t colorType = header->HeaderFields.ColorType;
    if ((colorType == kColorRgb || colorType == kColorRgba) && bits == 24) {
        auto value = static_cast<uint32_t>(color);
        uint8_t* p = PixelRow(y) + 3 * static_cast<size_t>(x);
        p[2] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[0] = static_cast<uint8_t>(value >> 16);
        return;
    }
    if ((colorType != kColorGrey && colorType != kColorPalette && colorType != kColorGreyAlpha) ||
        !IsIndexDepth(bits)) {
        return;
    }
    const COLORREF resolved = ColorToRGB(color);
    const uint32_t fieldValues = 1u << bits;
    uint32_t index = 0;
    if (colorType == kColorGreyAlpha) {
        // Grey with alpha has no logical palette: the nearest grey level of the depth is
        // stored directly.
        index = NearestGreyIndex(resolved, bits);
    } else {
        index = GetNearestPaletteIndex(ObtainPalette(), resolved);
        // The palette holds 256 entries whatever the depth; an entry past what the field can
        // hold is replaced by the nearest among those it can, so that the neighbouring pixels
        // of the byte keep their values.
        if (index >= fieldValues) {
            index = NearestTableIndex(header->DibInfo.bmiColors, fieldValues, resolved);
        }
    }
    IndexField field = FieldOf(PixelRow(y), x, bits);
    *field.byte = static_cast<uint8_t>((*field.byte & ~(field.mask << field.shift)) |
                                       ((index & field.mask) << field.shift));
}

HPALETTE TPNGObject::ObtainPalette() {
    const TChunkIHDR* header = HeaderChunk();
    const uint8_t colorType = header->HeaderFields.ColorType;
    if ((colorType == kColorGrey || colorType == kColorPalette) && !LogicalPaletteHandle) {
        LOGPALETTE palette{};
        palette.palVersion = 0x300;
        palette.palNumEntries = 256;
        for (int i = 0; i < 256; ++i) {
            const RGBQUAD& entry = header->DibInfo.bmiColors[i];
            palette.palPalEntry[i] = PALETTEENTRY{entry.rgbRed, entry.rgbGreen, entry.rgbBlue, 0};
        }
        LogicalPaletteHandle = CreatePalette(&palette);
    }
    return LogicalPaletteHandle;
}

void TPNGObject::ReadClipboardFormat(uint16_t format, HANDLE data, HPALETTE palette) {
    TBitmap bitmap;
    bitmap.ReadClipboardFormat(format, data, palette);
    LoadFromBitmapHandle(bitmap.Handle(), false, 0);
}

void TPNGObject::WriteClipboardFormat(uint16_t& format, HANDLE& data, HPALETTE& palette) {
    TBitmap bitmap;
    bitmap.SetSize(WidthInPixels(), HeightInPixels());
    PaintOnCanvas(bitmap.Canvas(), TRect{0, 0, bitmap.Width(), bitmap.Height()});
    bitmap.WriteClipboardFormat(format, data, palette);
}
