// The objects behind the drawing layer's handles, for the platform's own classes (TBitmap,
// TCanvas, the clipboard) and for tests. Callers outside platform/ use Gdi.h only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/Gdi.h"
#include "platform/PixelMemory.h"

// Bytes per row of a device-independent bitmap: bits rounded up to whole 32-bit words.
// Returns false when the result does not fit.
bool DibRowStride(uint32_t width, uint32_t bitsPerPixel, size_t& stride);

struct GdiObject {
    virtual ~GdiObject() = default;
};

// A device-independent bitmap. Rows are addressed from the top; topDown says how they lie in
// memory.
struct GdiBitmap : GdiObject {
    int32_t width = 0;
    int32_t height = 0;  // always positive; see topDown
    bool topDown = false;
    uint16_t bitCount = 0;  // 1, 4, 8, 16, 24 or 32
    uint32_t compression = BI_RGB;
    std::array<uint32_t, 3> masks{};    // red, green, blue masks for BI_BITFIELDS
    std::array<RGBQUAD, 256> colors{};  // colour table (bitCount <= 8)
    uint32_t colorCount = 0;
    size_t stride = 0;
    PixelMemory bits;
    bool isSection = false;  // made by CreateDIBSection: the caller addresses its memory
    HDC selectedInto = nullptr;

    uint8_t* Row(int32_t y) {
        size_t r = static_cast<size_t>(topDown ? y : height - 1 - y);
        return bits.get() + r * stride;
    }
    const uint8_t* Row(int32_t y) const {
        size_t r = static_cast<size_t>(topDown ? y : height - 1 - y);
        return bits.get() + r * stride;
    }
    bool IsMonochrome() const { return bitCount == 1; }
};

struct GdiDC : GdiObject {
    bool isScreen = false;
    HBITMAP selected = nullptr;
    COLORREF bkColor = 0xFFFFFF;
    COLORREF textColor = 0x000000;
    int stretchMode = BLACKONWHITE;
};

struct GdiPalette : GdiObject {
    std::vector<PALETTEENTRY> entries;
};

// Makes a bitmap, zero-filled unless asked otherwise; null when the geometry is unusable or
// memory cannot be had.
std::unique_ptr<GdiBitmap> MakeGdiBitmap(int32_t width, int32_t height, uint16_t bitCount,
                                         bool topDown, BitmapMemory memory = BitmapMemory::Zeroed);

// Handle table. Register takes ownership and gives a new handle; Lookup gives null for an
// unknown handle or one of another kind; Take removes the object from the table and hands it
// back (null when unknown).
HBITMAP RegisterBitmap(std::unique_ptr<GdiBitmap> bitmap);
GdiBitmap* LookupBitmap(HGDIOBJ handle);
std::unique_ptr<GdiBitmap> TakeBitmap(HBITMAP handle);
GdiDC* LookupDC(HDC handle);
// Null stands for the screen, as the platform's calls that take a reference context accept it;
// any other handle must name a live context.
bool IsUsableContext(HDC handle);
// Leaves a memory context without a bitmap (the platform has no call for this; a canvas needs
// it when its bitmap gives up its handle).
void DeselectBitmap(HDC handle);
GdiPalette* LookupPalette(HGDIOBJ handle);
HPALETTE RegisterPalette(std::unique_ptr<GdiPalette> palette);
// Number of live objects in the table (tests use it to find leaks of handles).
size_t LiveGdiObjectCount();
