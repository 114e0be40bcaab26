// An in-memory stand-in for the graphics device interface the codec draws and converts with:
// device-independent bitmaps of 1, 4, 8, 16, 24 and 32 bits per pixel with colour tables,
// device contexts that select bitmaps, monochrome masks, block transfers and nearest-pixel
// stretches, and logical palettes. The "screen" is a 32-bit true-colour device: a bitmap
// compatible with it holds blue, green, red and a zero fourth byte per pixel, uncompressed,
// so conversions keep 8-bit colour values exactly.
//
// Handles are opaque values looked up in one table; a handle that is not in the table (null,
// deleted, or never made here) is refused by every call.
#pragma once

#include <cstdint>

struct HBITMAP__;
struct HPALETTE__;
struct HDC__;
using HGDIOBJ = void*;
using HBITMAP = HBITMAP__*;
using HPALETTE = HPALETTE__*;
using HDC = HDC__*;
using HANDLE = void*;
using HWND = void*;
using COLORREF = uint32_t;  // red in the low byte, then green, then blue

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;  // positive: rows stored bottom-up; negative: top-down
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPCOREHEADER {
    uint32_t bcSize;
    uint16_t bcWidth;
    uint16_t bcHeight;
    uint16_t bcPlanes;
    uint16_t bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

// A bitmap description followed by room for a full 256-entry colour table (1064 bytes).
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};
static_assert(sizeof(BITMAPINFO) == 1064);

// What GetObjectA tells of a bitmap.
struct BITMAP {
    int32_t bmType;
    int32_t bmWidth;
    int32_t bmHeight;  // negative for a top-down bitmap
    int32_t bmWidthBytes;
    uint16_t bmPlanes;
    uint16_t bmBitsPixel;
    void* bmBits;  // pixel memory of a bitmap section, null otherwise
};

struct PALETTEENTRY {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};

struct LOGPALETTE {
    uint16_t palVersion;
    uint16_t palNumEntries;
    PALETTEENTRY palPalEntry[256];
};

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t DIB_RGB_COLORS = 0;
constexpr uint32_t CBM_INIT = 4;

// Raster operations.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t NOTSRCCOPY = 0x00330008;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCPAINT = 0x00EE0086;

// Stretch modes.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;

constexpr uint16_t CF_BITMAP = 2;
constexpr uint16_t CF_PALETTE = 9;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}

// --- Device contexts ---------------------------------------------------------------------
// The screen's context (window 0). Release it with ReleaseDC.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// A memory context; it starts with no bitmap selected, white background, black text colour.
// dc may be null (the screen); an unknown dc is refused.
HDC CreateCompatibleDC(HDC dc);
bool DeleteDC(HDC dc);
// Selects a bitmap into a memory context; returns the previously selected one (the new one
// when there was none, so that selecting the result back is harmless). Null when either
// handle is unknown. A bitmap lives in one context at a time.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF SetTextColor(HDC dc, COLORREF color);
// Kept per context and handed back by the next call; transfers sample the nearest pixel in
// every mode.
int SetStretchBltMode(HDC dc, int mode);

// --- Bitmaps -------------------------------------------------------------------------------
// A bitmap section from a description (colour table as RGB); *bits receives its zero-filled
// pixel memory, laid out as the description says. Null (and *bits null) when the description
// is unusable or the memory cannot be had.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, uint32_t usage, void** bits,
                         HANDLE section, uint32_t offset);
// A device-dependent bitmap of planes x bitsPerPixel bits (1 gives a monochrome bitmap,
// indexed depths show the default colours), initialised from bits when not null. Such data
// lists the rows from the top, each padded to a 16-bit boundary.
HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel,
                     const void* bits);
// A black bitmap in the format of the context: 32 bits for the screen and for a memory context
// holding a colour bitmap; monochrome for one holding a monochrome bitmap or none at all (the
// platform's memory contexts start with a one-pixel monochrome bitmap).
HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height);
// A 32-bit screen-compatible bitmap from a description, initialised from pixels in that
// description's format when init is CBM_INIT.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, uint32_t init, const void* bits,
                       const BITMAPINFO* info, uint32_t usage);
// Fills a BITMAP record; returns the bytes written, 0 for an unknown handle.
int GetObjectA(HGDIOBJ object, int size, void* out);
// Copies scan lines start .. start+lines-1 of a bitmap into bits in the format info describes
// (1, 4, 8, 16, 24 or 32 bits; scan lines counted from the bottom for a bottom-up description,
// from the top for a top-down one). For 1, 4 and 8 bits the colour table is written into info:
// the bitmap's own when its indexes fit, else its colours when there are few enough, else the
// default colours matched by nearest colour. Other conversions keep 8-bit colours exactly;
// 16-bit pixels are widened to 8 bits per channel. Returns the number of scan lines copied, 0
// on failure. With bits null only info is filled (with the bitmap's own format when its bit
// count is 0).
int GetDIBits(HDC dc, HBITMAP bitmap, uint32_t start, uint32_t lines, void* bits, BITMAPINFO* info,
              uint32_t usage);
bool DeleteObject(HGDIOBJ object);

// --- Transfers -----------------------------------------------------------------------------
// Every transfer samples the nearest source pixel (whatever the stretch mode, so a mask and its
// image stretched with the same sizes stay aligned), mirrors along an axis where the source and
// destination extents differ in sign, and leaves alone every pixel outside either bitmap. The
// raster operations are SRCCOPY, NOTSRCCOPY, SRCAND and SRCPAINT, applied to the pixel values
// of the destination's format.
//
// Draws pixels in the format info describes onto the bitmap selected into dc. Indexed pixels
// show their colour table. The source rectangle of a bottom-up description is measured from its
// bottom row, as the platform does. Returns the number of destination rows written, 0 on
// failure.
int StretchDIBits(HDC dc, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                  int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight, const void* bits,
                  const BITMAPINFO* info, uint32_t usage, uint32_t rop);
// Between the bitmaps selected into two contexts. Into a monochrome bitmap, a source pixel of
// the source context's background colour becomes 1 (white) and any other 0; from a monochrome
// bitmap, 0 bits take the destination context's text colour and 1 bits its background colour.
// False when a context is unknown or holds no bitmap, or the raster operation is unknown.
bool BitBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t xSrc,
            int32_t ySrc, uint32_t rop);
bool StretchBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src,
                int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight, uint32_t rop);

// --- Palettes ------------------------------------------------------------------------------
HPALETTE CreatePalette(const LOGPALETTE* palette);
// Index of the entry nearest to the colour (squared distance in RGB); 0xFFFFFFFF when the
// handle is unknown.
uint32_t GetNearestPaletteIndex(HPALETTE palette, COLORREF color);

// --- Colours -------------------------------------------------------------------------------
// A colour value: non-negative values are RGB as COLORREF; negative values name system
// colours (0x80000000 | index).
using TColor = int32_t;
// The current RGB value of a system colour; other values unchanged.
COLORREF ColorToRGB(TColor color);
