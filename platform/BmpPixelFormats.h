// Pixel formats of device-independent bitmaps: which TPixelFormat a bitmap's layout is, how one
// pixel's colour is read and written in any layout, and conversion between formats.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/GdiObjects.h"
#include "platform/TBitmap.h"

// The pixel format a bitmap's bit count, compression and masks amount to.
TPixelFormat PixelFormatOf(const GdiBitmap& bitmap);

// The colour of pixel x of a row as blue, green, red. The fourth byte is the stored one for
// 32-bit uncompressed pixels and 0 for every other layout.
RGBQUAD ReadPixelColor(const GdiBitmap& bitmap, const uint8_t* row, int32_t x);

// Writes colours into the pixels of one bitmap. Indexed bitmaps get the nearest entry of their
// colour table; the answers are remembered because images repeat their colours a lot.
class PixelColorWriter {
public:
    explicit PixelColorWriter(const GdiBitmap& target) : target_(target) {}
    void Write(uint8_t* row, int32_t x, RGBQUAD color);

private:
    uint8_t NearestIndex(RGBQUAD color);

    const GdiBitmap& target_;
    std::unordered_map<uint32_t, uint8_t> indexCache_;
};

// A new bitmap of the same size and row order holding the source's pixels in another format.
// Null when the memory cannot be had; throws EInvalidGraphic for pfCustom, which names no
// layout.
std::unique_ptr<GdiBitmap> ConvertPixelFormat(const GdiBitmap& source, TPixelFormat format);

// A zero-filled bitmap in the given format (pfDevice is the screen's 32 bits); indexed formats
// get a standard colour table of their size. Null when the geometry is unusable or memory
// cannot be had; throws EInvalidGraphic for pfCustom.
std::unique_ptr<GdiBitmap> MakeBitmapOfFormat(int32_t width, int32_t height, TPixelFormat format,
                                              bool topDown);
// A zero-filled bitmap with the layout of another one: bit count, compression, masks, colour
// table and row order. Null when the geometry is unusable or memory cannot be had.
std::unique_ptr<GdiBitmap> MakeBitmapLike(const GdiBitmap& layout, int32_t width, int32_t height);
// Paints every pixel white, the colour of a new bitmap.
void FillWithWhite(GdiBitmap& bitmap);
