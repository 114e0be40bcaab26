// Makes the README's before/after picture with the tool's own pipeline: a small sprite whose
// fully transparent pixels hide black is written as a PNG file, fixed by ProcessPNG exactly as
// a dropped file would be, and both versions are drawn scaled up with bilinear filtering (on
// straight alpha, as a texture sampler does) over a light background, side by side.
//   make-readme-picture OUTPUT.png
// Not part of the product; scripts/make-readme-picture builds and runs it.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/PngPipeline.h"
#include "app/fix/FilterSettings.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "png/PngCodecRegistration.h"
#include "png/TPNGObject.h"
#include "tools/PictureSupport.h"

namespace {

constexpr int kSprite = 16;      // sprite side in pixels
constexpr int kScale = 20;       // magnification of each panel
constexpr int kMargin = 16;      // around and between the panels
constexpr uint8_t kPaper = 244;  // the light background

struct Colour {
    double r, g, b, a;  // 0..255, straight alpha
};

// An orange disc with an antialiased rim; every pixel it does not touch is transparent black,
// the colour many painting programs leave there.
std::unique_ptr<TBitmap> MakeSprite() {
    auto sprite = std::make_unique<TBitmap>();
    sprite->SetPixelFormat(TPixelFormat::pf32bit);
    sprite->SetSize(kSprite, kSprite);
    const double centre = kSprite / 2.0, radius = 6.4;
    for (int y = 0; y < kSprite; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(sprite->ScanLine(y));
        for (int x = 0; x < kSprite; ++x) {
            // Coverage from 8 x 8 samples inside the pixel.
            int inside = 0;
            for (int sy = 0; sy < 8; ++sy) {
                for (int sx = 0; sx < 8; ++sx) {
                    const double dx = x + (sx + 0.5) / 8 - centre;
                    const double dy = y + (sy + 0.5) / 8 - centre;
                    inside += dx * dx + dy * dy <= radius * radius ? 1 : 0;
                }
            }
            const auto alpha = static_cast<uint32_t>(std::lround(inside * 255.0 / 64));
            const uint32_t red = 250, green = 140 + 6 * static_cast<uint32_t>(y), blue = 40;
            row[x] = alpha == 0 ? 0 : (alpha << 24) | (red << 16) | (green << 8) | blue;
        }
    }
    return sprite;
}

Colour PixelAt(const TBitmap& image, int x, int y) {
    x = x < 0 ? 0 : x >= image.Width() ? image.Width() - 1 : x;
    y = y < 0 ? 0 : y >= image.Height() ? image.Height() - 1 : y;
    const uint32_t w = reinterpret_cast<const uint32_t*>(image.ScanLine(y))[x];
    return {double((w >> 16) & 0xFF), double((w >> 8) & 0xFF), double(w & 0xFF), double(w >> 24)};
}

// Bilinear sample at sprite coordinates (pixel centres at whole numbers plus one half).
Colour Sample(const TBitmap& image, double u, double v) {
    const double fx = u - 0.5, fy = v - 0.5;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double tx = fx - x0, ty = fy - y0;
    const Colour c00 = PixelAt(image, x0, y0), c10 = PixelAt(image, x0 + 1, y0);
    const Colour c01 = PixelAt(image, x0, y0 + 1), c11 = PixelAt(image, x0 + 1, y0 + 1);
    auto mix = [&](double Colour::*part) {
        const double top = c00.*part * (1 - tx) + c10.*part * tx;
        const double bottom = c01.*part * (1 - tx) + c11.*part * tx;
        return top * (1 - ty) + bottom * ty;
    };
    return {mix(&Colour::r), mix(&Colour::g), mix(&Colour::b), mix(&Colour::a)};
}

// Draws the image magnified into the picture with its top-left corner at (left, top).
void DrawPanel(const TBitmap& image, TBitmap& picture, int left, int top) {
    for (int y = 0; y < kSprite * kScale; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(picture.ScanLine(top + y));
        for (int x = 0; x < kSprite * kScale; ++x) {
            const Colour c = Sample(image, (x + 0.5) / kScale, (y + 0.5) / kScale);
            const double a = c.a / 255;
            auto over = [&](double channel) {
                return static_cast<uint32_t>(std::lround(channel * a + kPaper * (1 - a)));
            };
            row[left + x] = (over(c.r) << 16) | (over(c.g) << 8) | over(c.b);
        }
    }
}

std::unique_ptr<TBitmap> Load(const std::string& path) {
    int32_t level = 0;
    std::unique_ptr<TBitmap> image = LoadPNGFile(path, level);
    if (!image) {
        throw std::runtime_error("could not read " + path);
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    try {
        TPngCodecRegistration codec;
        char folder[] = "/tmp/readme-picture-XXXXXX";
        if (!mkdtemp(folder)) {
            throw std::runtime_error("no temporary folder");
        }
        const std::string sprite = std::string(folder) + "/sprite.png";
        SavePNGFile(sprite, *MakeSprite(), 9);
        std::unique_ptr<TBitmap> before = Load(sprite);
        // The tool's default settings: no threshold, no fill colour.
        ProcessPNG(sprite, FilterSettings{0, true, -1}, 9, false);
        std::unique_ptr<TBitmap> after = Load(sprite);
        std::remove(sprite.c_str());
        rmdir(folder);

        const int panel = kSprite * kScale;
        TBitmap picture;
        picture.SetPixelFormat(TPixelFormat::pf32bit);
        picture.SetSize(3 * kMargin + 2 * panel, 2 * kMargin + panel);
        for (int y = 0; y < picture.Height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(picture.ScanLine(y));
            for (int x = 0; x < picture.Width(); ++x) {
                row[x] = (uint32_t{kPaper} << 16) | (uint32_t{kPaper} << 8) | kPaper;
            }
        }
        DrawPanel(*before, picture, kMargin, kMargin);
        DrawPanel(*after, picture, 2 * kMargin + panel, kMargin);
        picture::SavePicture(picture, argv[1]);
        std::printf("Saved %s\n", argv[1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
