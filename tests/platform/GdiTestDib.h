// Hand-built device-independent bitmaps for the drawing-layer tests: a BITMAPINFO with its
// pixel buffer, and pixel access written out plainly for each layout, so the tests do not lean
// on the layer's own pixel code to check it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/GdiObjects.h"

namespace gditest {

// A colour as the tests compare it: red, green, blue.
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline Rgb RgbOfColorRef(COLORREF c) {
    return Rgb{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
               static_cast<uint8_t>(c >> 16)};
}

struct TestDib {
    BITMAPINFO info{};
    std::vector<uint8_t> pixels;

    TestDib(int32_t width, int32_t height, uint16_t bitCount, bool topDown = false,
            uint32_t compression = BI_RGB) {
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = topDown ? -height : height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = bitCount;
        info.bmiHeader.biCompression = compression;
        pixels.assign(Stride() * static_cast<size_t>(height), 0);
    }

    int32_t Width() const { return info.bmiHeader.biWidth; }
    int32_t Height() const {
        return info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight;
    }
    uint16_t BitCount() const { return info.bmiHeader.biBitCount; }
    size_t Stride() const { return ((static_cast<size_t>(Width()) * BitCount() + 31) / 32) * 4; }
    void SetMasks(uint32_t red, uint32_t green, uint32_t blue) {
        uint32_t masks[3] = {red, green, blue};
        std::memcpy(info.bmiColors, masks, sizeof(masks));
    }
    void SetColor(size_t index, Rgb c) { info.bmiColors[index] = RGBQUAD{c.b, c.g, c.r, 0}; }

    uint8_t* Row(int32_t y) {
        int32_t r = info.bmiHeader.biHeight < 0 ? y : Height() - 1 - y;
        return pixels.data() + static_cast<size_t>(r) * Stride();
    }

    // The stored value of pixel (x, y), y counted from the top.
    uint32_t Value(int32_t x, int32_t y) {
        const uint8_t* row = Row(y);
        switch (BitCount()) {
            case 1:
                return (row[x / 8] >> (7 - x % 8)) & 1;
            case 4:
                return x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
            case 8:
                return row[x];
            case 16:
                return row[2 * x] | (row[2 * x + 1] << 8);
            case 24:
                return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
            default:
                return row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16) |
                       (static_cast<uint32_t>(row[4 * x + 3]) << 24);
        }
    }

    void SetValue(int32_t x, int32_t y, uint32_t v) {
        uint8_t* row = Row(y);
        switch (BitCount()) {
            case 1:
                row[x / 8] = static_cast<uint8_t>((row[x / 8] & ~(0x80 >> (x % 8))) |
                                                  ((v & 1) << (7 - x % 8)));
                break;
            case 4:
                row[x / 2] = static_cast<uint8_t>(x % 2 ? (row[x / 2] & 0xF0) | (v & 15)
                                                        : (row[x / 2] & 0x0F) | (v << 4));
                break;
            case 8:
                row[x] = static_cast<uint8_t>(v);
                break;
            default:
                for (int k = 0; k < BitCount() / 8; ++k) {
                    row[(BitCount() / 8) * x + k] = static_cast<uint8_t>(v >> (8 * k));
                }
        }
    }

    // The colour pixel (x, y) shows: through the table for indexed pixels; 16-bit channels
    // and masked channels scaled to 0..255 with rounding; 24 and 32 bits as stored.
    Rgb Color(int32_t x, int32_t y) {
        uint32_t v = Value(x, y);
        if (BitCount() <= 8) {
            const RGBQUAD& q = info.bmiColors[v];
            return Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue};
        }
        bool masked = info.bmiHeader.biCompression == BI_BITFIELDS;
        if (BitCount() == 16 || masked) {
            uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
            if (masked) {
                std::memcpy(masks, info.bmiColors, sizeof(masks));
            }
            auto widen = [v](uint32_t mask) {
                uint32_t shift = 0;
                while (!((mask >> shift) & 1)) {
                    ++shift;
                }
                double max = mask >> shift;
                return static_cast<uint8_t>(((v & mask) >> shift) * 255.0 / max + 0.5);
            };
            return Rgb{widen(masks[0]), widen(masks[1]), widen(masks[2])};
        }
        return Rgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                   static_cast<uint8_t>(v)};
    }
};

// A bitmap selected into its own memory context, deleted with it. Sections keep their pixel
// memory addressable, so tests read and write pixels directly; ordinary bitmaps (monochrome
// masks, screen-compatible bitmaps) are read through GetDIBits.
class Surface {
public:
    // A 32-bit top-down section whose pixels are colour words (blue in the low byte).
    Surface(int32_t width, int32_t height) : width_(width), height_(height) {
        TestDib layout(width, height, 32, true);
        void* bits = nullptr;
        Adopt(CreateDIBSection(nullptr, &layout.info, DIB_RGB_COLORS, &bits, nullptr, 0));
        words_ = static_cast<uint32_t*>(bits);
    }
    // A section described by a test bitmap, initialised with its pixels.
    explicit Surface(const TestDib& dib) : width_(dib.Width()), height_(dib.Height()) {
        void* bits = nullptr;
        Adopt(CreateDIBSection(nullptr, &dib.info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (bits) {
            std::memcpy(bits, dib.pixels.data(), dib.pixels.size());
            if (dib.BitCount() == 32 && dib.info.bmiHeader.biHeight < 0) {
                words_ = static_cast<uint32_t*>(bits);
            }
        }
    }
    // Takes over a bitmap made elsewhere (CreateBitmap, CreateCompatibleBitmap).
    Surface(HBITMAP bitmap, int32_t width, int32_t height) : width_(width), height_(height) {
        Adopt(bitmap);
    }
    ~Surface() {
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC Dc() const { return dc_; }
    HBITMAP Bitmap() const { return bitmap_; }
    bool Valid() const { return dc_ && bitmap_; }

    uint32_t& Word(int32_t x, int32_t y) { return words_[y * width_ + x]; }
    void Fill(uint32_t word) {
        for (int32_t i = 0; i < width_ * height_; ++i) {
            words_[i] = word;
        }
    }
    // Every pixel's colour, rows from the top, read through GetDIBits.
    std::vector<Rgb> Colors() const;
    // The bits of a monochrome bitmap, rows from the top, as '0' and '1' characters.
    std::string MonoBits() const {
        TestDib out(width_, height_, 1, true);
        HDC screen = GetDC(nullptr);
        GetDIBits(screen, bitmap_, 0, static_cast<uint32_t>(height_), out.pixels.data(), &out.info,
                  DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        std::string text;
        for (int32_t y = 0; y < height_; ++y) {
            for (int32_t x = 0; x < width_; ++x) {
                text += out.Color(x, y) == Rgb{255, 255, 255} ? '1' : '0';
            }
            text += y + 1 < height_ ? "/" : "";
        }
        return text;
    }

private:
    void Adopt(HBITMAP bitmap) {
        bitmap_ = bitmap;
        dc_ = CreateCompatibleDC(nullptr);
        SelectObject(dc_, bitmap_);
    }

    int32_t width_, height_;
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    uint32_t* words_ = nullptr;
};

// Reads a bitmap back as 32-bit top-down colours through GetDIBits.
inline std::vector<Rgb> ReadColors(HBITMAP bitmap, int32_t width, int32_t height) {
    TestDib out(width, height, 32, true);
    HDC dc = GetDC(nullptr);
    int rows = GetDIBits(dc, bitmap, 0, static_cast<uint32_t>(height), out.pixels.data(), &out.info,
                         DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    std::vector<Rgb> colors;
    if (rows != height) {
        return colors;
    }
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            colors.push_back(out.Color(x, y));
        }
    }
    return colors;
}

inline std::vector<Rgb> Surface::Colors() const {
    return ReadColors(bitmap_, width_, height_);
}

inline Rgb RgbOfWord(uint32_t word) {
    return Rgb{static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
               static_cast<uint8_t>(word)};
}

}  // namespace gditest
