// Drawing the image into a rectangle of a canvas, in one of three ways chosen by how the image
// is transparent: stretched as it is, through a colour-key mask, or blended pixel by pixel over
// what the canvas already shows.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "platform/TCanvas.h"
#include "png/DrawColorKeyed.h"
#include "png/PngExceptions.h"
#include "png/TChunkIHDR.h"
#include "png/TChunkPLTE.h"
#include "png/TChunktRNS.h"
#include "png/TPNGObject.h"
#include "png/format/PngFormat.h"

namespace {

// The signed distance between two rectangle edges, when a drawing call can take it.
bool ExtentBetween(int32_t from, int32_t to, int32_t& extent) {
    int64_t difference = int64_t{to} - from;
    if (difference < std::numeric_limits<int32_t>::min() ||
        difference > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    extent = static_cast<int32_t>(difference);
    return true;
}

// One channel of the destination mixed with the source by the source's alpha; exact at alpha
// 0 (destination) and 255 (source).
inline uint8_t BlendChannel(uint32_t source, uint32_t destination, uint32_t alpha) {
    return static_cast<uint8_t>((source * alpha + (255 - alpha) * destination + 255) >> 8);
}

inline void BlendPixel(uint8_t* bgrx, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    bgrx[0] = BlendChannel(blue, bgrx[0], alpha);
    bgrx[1] = BlendChannel(green, bgrx[1], alpha);
    bgrx[2] = BlendChannel(red, bgrx[2], alpha);
}

// The colour-table index of pixel x in a row of indexes bits wide (1, 4 or 8); the first pixel
// of a byte sits in its most significant bits.
inline uint8_t IndexAt(const uint8_t* row, uint32_t x, uint32_t bits) {
    uint32_t perByte = 8 / bits;
    uint32_t shift = 8 - bits - bits * (x % perByte);
    return static_cast<uint8_t>((row[x / perByte] >> shift) & ((1u << bits) - 1));
}

// A grey index of a pixel buffer bits wide as a level 0..255 (1 bit: 0 or 255; 4 bits: steps
// of 17; 8 bits: itself).
inline uint8_t GreyLevelOf(uint8_t index, uint32_t bits) {
    return static_cast<uint8_t>(index * (bits == 1 ? 255u : bits == 4 ? 17u : 1u));
}

// The top-down 32-bit bitmap the destination rectangle is captured into, selected into its own
// memory context; both are released together.
class BlendCapture {
public:
    BlendCapture(int32_t width, int32_t height) : width_(width) {
        context_ = CreateCompatibleDC(nullptr);
        if (!context_) {
            RaiseCodecError<EPNGOutMemory>();
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // rows stored from the top
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(context_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap_ || !bits) {
            Release();
            RaiseCodecError<EPNGOutMemory>();
        }
        bits_ = static_cast<uint8_t*>(bits);
        SelectObject(context_, bitmap_);
    }
    ~BlendCapture() { Release(); }
    BlendCapture(const BlendCapture&) = delete;
    BlendCapture& operator=(const BlendCapture&) = delete;

    HDC Context() const { return context_; }
    uint8_t* Row(int32_t row) const {
        return bits_ + static_cast<size_t>(row) * static_cast<size_t>(width_) * 4;
    }

private:
    void Release() {
        if (bitmap_) {
            DeleteObject(bitmap_);
            bitmap_ = nullptr;
        }
        if (context_) {
            DeleteDC(context_);
            context_ = nullptr;
        }
    }

    int32_t width_;
    HDC context_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    uint8_t* bits_ = nullptr;
};

// Which source pixel each of count destination pixels shows, the image's size being
// sourceCount along that axis.
std::vector<uint32_t> SampleTable(int32_t count, uint32_t sourceCount) {
    std::vector<uint32_t> samples(static_cast<size_t>(count));
    bool stretch = static_cast<uint32_t>(count) != sourceCount;
    double scale = stretch ? static_cast<double>(count) / sourceCount : 1.0;
    for (int32_t i = 0; i < count; ++i) {
        auto sample = stretch ? static_cast<uint32_t>(i / scale) : static_cast<uint32_t>(i);
        samples[static_cast<size_t>(i)] = std::min(sample, sourceCount - 1);
    }
    return samples;
}

// Colours and alphas of the palette entries a palette image may use; an index past the palette
// has no colour, which is an error when a pixel uses it.
struct PaletteColours {
    std::array<uint32_t, 256> entry{};  // blue, green, red as ColorEntry gives them
    std::array<uint8_t, 256> alpha{};
    uint32_t count = 0;
};

PaletteColours PaletteColoursOf(const TPNGObject& image) {
    PaletteColours colours;
    colours.alpha.fill(255);
    if (const auto* transparency = image.ChunkSequence.FirstOfClass<TChunktRNS>()) {
        colours.alpha = transparency->AlphaTable;
    }
    // A palette image without a palette chunk is drawn as one with an empty palette.
    if (const auto* palette = image.ChunkSequence.FirstOfClass<TChunkPLTE>()) {
        colours.count = static_cast<uint32_t>(std::clamp(palette->EntryCount, 0, 256));
        for (uint32_t i = 0; i < colours.count; ++i) {
            colours.entry[i] = palette->ColorEntry(static_cast<uint8_t>(i));
        }
    }
    return colours;
}

// What DrawBlended needs to know of the image and where the capture's pixels come from.
struct BlendJob {
    const TChunkIHDR& header;
    const BlendCapture& capture;
    const std::vector<uint32_t>& columns;
    const std::vector<uint32_t>& rows;
};

// Colour pixels with their own alpha: the fully transparent ones are left alone and the
// opaque ones copied, as most pixels of real images are one or the other.
void BlendRgbaRows(const BlendJob& job) {
    for (size_t r = 0; r < job.rows.size(); ++r) {
        const uint8_t* pixels = job.header.PixelRowAddress(job.rows[r]);
        const uint8_t* alphas = job.header.AlphaRowAddress(job.rows[r]);
        uint8_t* out = job.capture.Row(static_cast<int32_t>(r));
        for (size_t x = 0; x < job.columns.size(); ++x, out += 4) {
            uint32_t sx = job.columns[x];
            uint8_t alpha = alphas[sx];
            const uint8_t* bgr = pixels + 3 * static_cast<size_t>(sx);
            if (alpha == 255) {
                out[0] = bgr[0];
                out[1] = bgr[1];
                out[2] = bgr[2];
            } else if (alpha != 0) {
                BlendPixel(out, bgr[2], bgr[1], bgr[0], alpha);
            }
        }
    }
}

// Grey pixels with their own alpha. The grey level is read at the buffer's own depth, so a
// header of fewer than 8 bits per pixel never reads past its row.
void BlendGreyAlphaRows(const BlendJob& job, uint32_t bits) {
    for (size_t r = 0; r < job.rows.size(); ++r) {
        const uint8_t* pixels = job.header.PixelRowAddress(job.rows[r]);
        const uint8_t* alphas = job.header.AlphaRowAddress(job.rows[r]);
        uint8_t* out = job.capture.Row(static_cast<int32_t>(r));
        for (size_t x = 0; x < job.columns.size(); ++x, out += 4) {
            uint32_t sx = job.columns[x];
            uint8_t grey = GreyLevelOf(IndexAt(pixels, sx, bits), bits);
            BlendPixel(out, grey, grey, grey, alphas[sx]);
        }
    }
}

// Palette pixels with one alpha per palette entry.
void BlendPaletteRows(const BlendJob& job, uint32_t bits, const PaletteColours& colours) {
    for (size_t r = 0; r < job.rows.size(); ++r) {
        const uint8_t* pixels = job.header.PixelRowAddress(job.rows[r]);
        uint8_t* out = job.capture.Row(static_cast<int32_t>(r));
        for (size_t x = 0; x < job.columns.size(); ++x, out += 4) {
            uint8_t index = IndexAt(pixels, job.columns[x], bits);
            if (index >= colours.count) {
                RaiseCodecError<EPngError>(kPngErrorNoSuchPaletteEntry);
            }
            uint32_t e = colours.entry[index];
            BlendPixel(out, static_cast<uint8_t>(e >> 16), static_cast<uint8_t>(e >> 8),
                       static_cast<uint8_t>(e), colours.alpha[index]);
        }
    }
}

// Blends the image into the capture by the layout of its pixel buffer. A layout without the
// alpha it needs leaves the capture as it was.
void BlendImageInto(const TPNGObject& image, const BlendJob& job) {
    const TChunkIHDR& header = job.header;
    uint32_t bits = header.DibInfo.bmiHeader.biBitCount;
    bool hasAlphaPlane = header.AlphaPlane != nullptr;
    if (bits == 24) {
        if (hasAlphaPlane) {
            BlendRgbaRows(job);
        }
    } else if (bits == 1 || bits == 4 || bits == 8) {
        if (header.HeaderFields.ColorType == kColorGreyAlpha) {
            if (hasAlphaPlane) {
                BlendGreyAlphaRows(job, bits);
            }
        } else {
            BlendPaletteRows(job, bits, PaletteColoursOf(image));
        }
    }
}

}  // namespace

void TPNGObject::PaintOnCanvas(TCanvas& canvas, const TRect& rect) {
    if (IsEmpty()) {
        return;
    }
    TChunkIHDR* header = HeaderChunk();
    TTransparencyKind kind = TransparencyKind();
    // A header whose buffers were never made (its load failed) has no pixels to show.
    if (!header->PixelBits) {
        return;
    }
    HDC dc = canvas.Handle();
    if (kind == tkColorKey) {
        COLORREF key = ColorToRGB(static_cast<TColor>(ImageKeyColor()));
        DrawColorKeyed(dc, header->PixelBits, header->DibInfo, key, rect);
        return;
    }
    if (kind == tkAlpha) {
        DrawBlended(dc, rect);
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    if (!ExtentBetween(rect.Left, rect.Right, width) ||
        !ExtentBetween(rect.Top, rect.Bottom, height)) {
        return;
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, rect.Left, rect.Top, width, height, 0, 0,
                  static_cast<int32_t>(header->HeaderFields.Width),
                  static_cast<int32_t>(header->HeaderFields.Height), header->PixelBits,
                  &header->DibInfo, DIB_RGB_COLORS, SRCCOPY);
}

void TPNGObject::DrawBlended(HDC deviceContext, const TRect& rect) {
    int64_t left = rect.Left, right = rect.Right, top = rect.Top, bottom = rect.Bottom;
    if (left == right || top == bottom) {
        return;
    }
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    const TChunkIHDR* header = HeaderChunk();
    if (!header->PixelBits) {
        return;
    }
    // No capture of more than 2^31 - 1 pixels a side can be had.
    if (right - left > std::numeric_limits<int32_t>::max() ||
        bottom - top > std::numeric_limits<int32_t>::max()) {
        RaiseCodecError<EPNGOutMemory>();
    }
    auto w = static_cast<int32_t>(right - left);
    auto h = static_cast<int32_t>(bottom - top);
    auto x = static_cast<int32_t>(left);
    auto y = static_cast<int32_t>(top);

    BlendCapture capture(w, h);
    BitBlt(capture.Context(), 0, 0, w, h, deviceContext, x, y, SRCCOPY);
    std::vector<uint32_t> columns = SampleTable(w, header->HeaderFields.Width);
    std::vector<uint32_t> rows = SampleTable(h, header->HeaderFields.Height);
    BlendImageInto(*this, BlendJob{*header, capture, columns, rows});
    BitBlt(deviceContext, x, y, w, h, capture.Context(), 0, 0, SRCCOPY);
}
