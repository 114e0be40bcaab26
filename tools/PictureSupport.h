// What the small programs that draw the docs' pictures share: a sprite sampled from a shape,
// copies of it for each fill, and the picture saved as PNG. Header only, since each of those
// programs is compiled on its own by its script.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "png/TPNGObject.h"

namespace picture {

struct Rgb {
    double r, g, b;
};

// A side x side sprite whose coverage and colour come from 8 x 8 samples inside every pixel of
// shapeAt(x, y, colour), which says whether a point is inside and of what colour; black under
// what is transparent.
template <typename Shape>
std::unique_ptr<TBitmap> SampleSprite(int side, const Shape& shapeAt) {
    auto sprite = std::make_unique<TBitmap>();
    sprite->SetPixelFormat(TPixelFormat::pf32bit);
    sprite->SetSize(side, side);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(sprite->ScanLine(y));
        for (int x = 0; x < side; ++x) {
            int inside = 0;
            Rgb sum{0, 0, 0};
            for (int sy = 0; sy < 8; ++sy) {
                for (int sx = 0; sx < 8; ++sx) {
                    Rgb c{};
                    if (shapeAt(x + (sx + 0.5) / 8, y + (sy + 0.5) / 8, c)) {
                        ++inside;
                        sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                    }
                }
            }
            if (inside == 0) {
                row[x] = 0;
                continue;
            }
            const auto channel = [&](double total) {
                return static_cast<uint32_t>(std::lround(total / inside));
            };
            const auto alpha = static_cast<uint32_t>(std::lround(inside * 255.0 / 64));
            row[x] = alpha << 24 | channel(sum.r) << 16 | channel(sum.g) << 8 | channel(sum.b);
        }
    }
    return sprite;
}

inline std::unique_ptr<TBitmap> CopyOf(TBitmap& image) {
    auto copy = std::make_unique<TBitmap>();
    copy->SetPixelFormat(TPixelFormat::pf32bit);
    copy->SetSize(image.Width(), image.Height());
    for (int y = 0; y < image.Height(); ++y) {
        std::copy_n(image.ScanLine(y), image.Width() * 4, copy->ScanLine(y));
    }
    return copy;
}

// At zlib's level 9: the pictures live in the repository.
inline void SavePicture(TBitmap& image, const std::string& path) {
    TPNGObject png;
    png.ReplaceWith(&image);
    png.DeflateLevel = 9;
    TMemoryStream stream;
    png.WriteToStream(stream);
    stream.SaveToFile(path);
}

}  // namespace picture
