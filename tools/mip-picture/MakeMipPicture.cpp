// Makes the README's picture of a sprite drawn at a quarter of its size: a sprite with thin,
// bright, anti-aliased shapes and black under its transparent pixels is fixed once by the ring
// mode with a black fill and once by the mip mode; each result is reduced to mip level 2 the
// way a GPU builds it from straight alpha (the plain mean of every 4 x 4 block), laid over a
// sky-blue background, and shown enlarged with square pixels, side by side.
//   make-mip-picture OUTPUT.png
// Not part of the product; scripts/make-mip-picture builds and runs it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "filter/FilterAlphaEdges.h"
#include "filter/FilterAlphaEdgesMip.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "png/PngCodecRegistration.h"
#include "png/TPNGObject.h"
#include "tools/PictureSupport.h"

namespace {

constexpr int kSprite = 256;                // sprite side in pixels
constexpr int kReduction = 4;               // drawn at a quarter of its size: mip level 2
constexpr int kEnlarge = 6;                 // each screen pixel shown as a 6 x 6 square
constexpr int kMargin = 16;                 // around and between the panels
constexpr double kSky[3] = {96, 150, 210};  // a game's sky, behind the sprite
constexpr uint8_t kPaper = 244;             // around the panels

using picture::Rgb;

// Signed distance to the outline of each shape, negative inside: a thin ring, a row of dots,
// three thin strokes and a flower, small enough that their edges make up much of them.
double RingDistance(double x, double y) {
    return std::abs(std::hypot(x - 68, y - 68) - 44) - 2.5;
}
double DotDistance(double x, double y) {
    double nearest = 1e9;
    for (int i = 0; i < 4; ++i) {
        const double radius = 3 + 1.5 * i;
        nearest = std::min(nearest, std::hypot(x - (140 + 28 * i), y - 40) - radius);
        nearest = std::min(nearest, std::hypot(x - (150 + 24 * i), y - 92) - radius * 0.7);
    }
    return nearest;
}
double StrokeDistance(double x, double y, double x0, double y0, double x1, double y1, double half) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - half;
}
double FlowerDistance(double x, double y) {
    const double cx = 184, cy = 184, angle = std::atan2(y - cy, x - cx);
    const double radius = 36 + 22 * std::cos(5 * angle);
    return std::abs(std::hypot(x - cx, y - cy) - radius * 0.85) - 3;
}

// The shape covering a point and its colour; alpha 0 outside every shape.
bool ShapeAt(double x, double y, Rgb& colour) {
    if (RingDistance(x, y) <= 0) {
        colour = {255, 214, 40};
        return true;
    }
    if (DotDistance(x, y) <= 0) {
        colour = {70, 220, 255};
        return true;
    }
    if (StrokeDistance(x, y, 16, 150, 116, 244, 2.5) <= 0 ||
        StrokeDistance(x, y, 36, 140, 126, 224, 1.8) <= 0 ||
        StrokeDistance(x, y, 56, 134, 136, 208, 1.2) <= 0) {
        colour = {255, 255, 255};
        return true;
    }
    if (FlowerDistance(x, y) <= 0) {
        colour = {255, 110, 180};
        return true;
    }
    return false;
}

std::unique_ptr<TBitmap> MakeSprite() {
    return picture::SampleSprite(kSprite, ShapeAt);
}

// One screen pixel of the quarter-size drawing: the plain mean of a 4 x 4 block (the mip
// texel), laid over the paper by its mean alpha.
uint32_t QuarterPixel(TBitmap& image, int qx, int qy) {
    double r = 0, g = 0, b = 0, a = 0;
    for (int y = qy * kReduction; y < (qy + 1) * kReduction; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.ScanLine(y));
        for (int x = qx * kReduction; x < (qx + 1) * kReduction; ++x) {
            r += (row[x] >> 16) & 0xFF;
            g += (row[x] >> 8) & 0xFF;
            b += row[x] & 0xFF;
            a += row[x] >> 24;
        }
    }
    const double n = kReduction * kReduction;
    const double opacity = a / n / 255;
    const auto over = [&](double channel, double sky) {
        return static_cast<uint32_t>(std::lround(channel / n * opacity + sky * (1 - opacity)));
    };
    return over(r, kSky[0]) << 16 | over(g, kSky[1]) << 8 | over(b, kSky[2]);
}

void DrawPanel(TBitmap& image, TBitmap& picture, int left, int top) {
    const int side = kSprite / kReduction;
    for (int qy = 0; qy < side; ++qy) {
        for (int qx = 0; qx < side; ++qx) {
            const uint32_t pixel = QuarterPixel(image, qx, qy);
            for (int y = 0; y < kEnlarge; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(picture.ScanLine(top + qy * kEnlarge + y));
                std::fill_n(row + left + qx * kEnlarge, kEnlarge, pixel);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    try {
        TPngCodecRegistration codec;
        std::unique_ptr<TBitmap> sprite = MakeSprite();
        std::unique_ptr<TBitmap> ring = picture::CopyOf(*sprite);
        FilterAlphaEdges(*ring, 0, true, 0x000000);
        std::unique_ptr<TBitmap> mip = picture::CopyOf(*sprite);
        FilterAlphaEdgesMip(*mip, 0);

        const int panel = kSprite / kReduction * kEnlarge;
        TBitmap picture;
        picture.SetPixelFormat(TPixelFormat::pf32bit);
        picture.SetSize(3 * kMargin + 2 * panel, 2 * kMargin + panel);
        for (int y = 0; y < picture.Height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(picture.ScanLine(y));
            std::fill_n(row, picture.Width(), uint32_t{kPaper} * 0x010101u);
        }
        DrawPanel(*ring, picture, kMargin, kMargin);
        DrawPanel(*mip, picture, 2 * kMargin + panel, kMargin);
        picture::SavePicture(picture, argv[1]);
        std::printf("Saved %s\n", argv[1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
