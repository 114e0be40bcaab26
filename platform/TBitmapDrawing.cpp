// The members of TBitmap that meet the drawing layer: drawing onto a canvas, the logical
// palette, and the clipboard's bitmap format.
#include <cstring>
#include <memory>

#include "core/Exception.h"
#include "platform/BitmapView.h"
#include "platform/GdiDibView.h"
#include "platform/GdiObjects.h"
#include "platform/GdiStretch.h"
#include "platform/TBitmap.h"

namespace {

// A new logical palette holding an indexed bitmap's colour table; null for other bitmaps.
HPALETTE MakePaletteOf(const GdiBitmap& image) {
    if (image.bitCount > 8 || image.colorCount == 0) {
        return nullptr;
    }
    LOGPALETTE palette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = static_cast<uint16_t>(image.colorCount);
    for (uint32_t i = 0; i < image.colorCount; ++i) {
        const RGBQUAD& q = image.colors[i];
        palette.palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    }
    return CreatePalette(&palette);
}

// The image as the screen shows it: 32 bits, blue, green, red and a fourth byte 0.
HBITMAP MakeScreenCopy(GdiBitmap& image) {
    auto copy = MakeGdiBitmap(image.width, image.height, 32, false);
    if (!copy) {
        throw EInvalidGraphic("Not enough memory to copy the bitmap");
    }
    DibView source = ViewOfBitmap(image);
    for (int32_t y = 0; y < image.height; ++y) {
        auto* words = reinterpret_cast<uint32_t*>(copy->Row(y));
        ReadRowColorWords(source, source.Row(y), image.width, words);
        for (int32_t x = 0; x < image.width; ++x) {
            words[x] &= 0xFFFFFF;
        }
    }
    return RegisterBitmap(std::move(copy));
}

// An exact copy: same size, row order, pixel layout and colour table.
std::unique_ptr<GdiBitmap> MakeExactCopy(const GdiBitmap& source) {
    auto copy = MakeGdiBitmap(source.width, source.height, source.bitCount, source.topDown);
    if (!copy) {
        throw EInvalidGraphic("Not enough memory to copy the bitmap");
    }
    copy->compression = source.compression;
    copy->masks = source.masks;
    copy->colors = source.colors;
    copy->colorCount = source.colorCount;
    // A bitmap's pixels are addressed directly through its rows, like a section's.
    copy->isSection = true;
    std::memcpy(copy->bits.get(), source.bits.get(),
                source.stride * static_cast<size_t>(source.height));
    return copy;
}

}  // namespace

void TBitmap::PaintOnCanvas(TCanvas& canvas, const TRect& rect) {
    GdiBitmap* image = LookupBitmap(Handle());
    if (!image) {
        return;
    }
    HDC dc = canvas.Handle();
    StretchGeometry geometry =
        GeometryOf(rect.Left, rect.Top, int64_t{rect.Right} - rect.Left,
                   int64_t{rect.Bottom} - rect.Top, 0, 0, image->width, image->height);
    uint32_t key = ColorWordOfColorRef(ColorToRGB(TransparentColor()));
    StretchViewOntoContext(dc, geometry, ViewOfBitmap(*image), SRCCOPY,
                           Transparent() ? &key : nullptr);
}

HPALETTE TBitmap::ObtainPalette() {
    // The palette is dropped whenever the pixels are replaced, so a cached one is current.
    if (!palette_) {
        if (const GdiBitmap* image = LookupBitmap(Handle())) {
            palette_ = MakePaletteOf(*image);
        }
    }
    return palette_;
}

void TBitmap::WriteClipboardFormat(uint16_t& format, HANDLE& data, HPALETTE& palette) {
    format = CF_BITMAP;
    data = nullptr;
    palette = nullptr;
    GdiBitmap* image = LookupBitmap(Handle());
    if (!image) {
        return;
    }
    data = MakeScreenCopy(*image);
    palette = MakePaletteOf(*image);
}

void TBitmap::ReadClipboardFormat(uint16_t format, HANDLE data, HPALETTE) {
    if (format != CF_BITMAP) {
        throw EInvalidGraphic("Unsupported clipboard format");
    }
    const GdiBitmap* source = LookupBitmap(data);
    if (!source) {
        throw EInvalidGraphic("Invalid bitmap handle");
    }
    // The copy carries the bitmap's own colour table, so the palette adds nothing.
    HBITMAP copy = RegisterBitmap(MakeExactCopy(*source));
    try {
        SetHandle(copy);
    } catch (...) {
        DeleteObject(copy);
        throw;
    }
}
