/*
 * Paints one square picture per side length and packs it into the sample layout a sprite kind asks
 * for. MakeSprite has PaintSprite fill a 16-bit RGBA canvas with random shapes, then narrows each
 * pixel to the wanted channels and depth. The canvas depends on the side alone, so all kinds of
 * one side show the same picture. One noise generator is passed through the whole painting, so
 * adding, dropping or reordering a single draw changes everything painted after it.
 */
#include "SpriteImages.h"

#include <algorithm>
#include <cmath>

namespace {

// A small fast generator; the benchmarks need repeatable noise, not good randomness.
class NoiseSource {
public:
    // A xorshift state of 0 would stay 0 for good; the + 1 makes seed 0 start from 1.
    explicit NoiseSource(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 16);
    }
    // A value in [low, high].
    int Between(int low, int high) {
        // Needs low <= high. Between(-14, 14) takes the remainder by 29, giving 0 to 28, and
        // shifts it down by 14.
        return low + static_cast<int>(Next() % static_cast<uint32_t>(high - low + 1));
    }

private:
    uint64_t state_;
};

struct Rgba16 {
    uint16_t red, green, blue, alpha;
};

// One shape: an ellipse or a rounded rectangle with a base colour and a gradient.
struct Shape {
    bool ellipse;
    double centreX, centreY, halfWidth, halfHeight, corner;
    int red, green, blue;
};

// Distance outside the shape's edge, in pixels (negative inside).
double EdgeDistance(const Shape& s, double x, double y) {
    const double dx = std::abs(x - s.centreX);
    const double dy = std::abs(y - s.centreY);
    if (s.ellipse) {
        // Exact for a circle, an estimate for other ellipses. With half sizes 100 and 50, a point
        // 110 to the side has radial 1.1 and gets 0.1 * 50 = 5.
        const double nx = dx / s.halfWidth;
        const double ny = dy / s.halfHeight;
        const double radial = std::sqrt(nx * nx + ny * ny);
        return (radial - 1.0) * std::min(s.halfWidth, s.halfHeight);
    }
    // Measured from the centre of the corner's circle. With half sizes 10 and corner 3, a point 12
    // to the side has qx = 5 and qy = -7, so the result is 5 + 0 - 3 = 2; the shape's centre gives
    // 0 - 7 - 3 = -10.
    const double qx = dx - (s.halfWidth - s.corner);
    const double qy = dy - (s.halfHeight - s.corner);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - s.corner;
}

uint16_t NoisyChannel(int base, int gradient, NoiseSource& noise) {
    // Clamped before the shift below, so that the value fills just the high byte.
    const int value = std::clamp(base + gradient + noise.Between(-14, 14), 0, 255);
    // The low byte of a 16-bit sample is noise too, as in scanned or rendered art.
    return static_cast<uint16_t>(value << 8 | (noise.Next() & 0xFF));
}

void PaintShape(const Shape& s, uint32_t side, std::vector<Rgba16>& canvas, NoiseSource& noise) {
    // Two pixels of margin leave room for the soft edge, and the clamp keeps the loops on the
    // canvas.
    const auto low = [&](double c, double h) {
        return static_cast<uint32_t>(std::clamp(c - h - 2, 0.0, double(side)));
    };
    const auto high = [&](double c, double h) {
        return static_cast<uint32_t>(std::clamp(c + h + 2, 0.0, double(side)));
    };
    for (uint32_t y = low(s.centreY, s.halfHeight); y < high(s.centreY, s.halfHeight); ++y) {
        for (uint32_t x = low(s.centreX, s.halfWidth); x < high(s.centreX, s.halfWidth); ++x) {
            // Taken at the pixel's centre: a centre right on the edge gets coverage 0.5, and half
            // a pixel further in or out gives 1 or 0.
            const double coverage = std::clamp(0.5 - EdgeDistance(s, x + 0.5, y + 0.5), 0.0, 1.0);
            const auto alpha = static_cast<uint16_t>(coverage * 65535.0 + 0.5);
            Rgba16& pixel = canvas[static_cast<size_t>(y) * side + x];
            // Shapes replace pixels instead of blending: a later shape wins where its alpha is at
            // least as high, so its soft edge does not cut into an opaque shape below. Skipped
            // pixels draw no noise.
            if (alpha == 0 || alpha < pixel.alpha) {
                continue;
            }
            // Runs from about -30 at the shape's top to 30 at its bottom; blue gets it reversed,
            // so the hue shifts as well as the brightness.
            const int gradient = static_cast<int>((y - s.centreY) / (2 * s.halfHeight) * 60.0);
            // Braces evaluate their items from left to right, which fixes the order of the noise
            // draws; function arguments would not promise that.
            pixel =
                Rgba16{NoisyChannel(s.red, gradient, noise), NoisyChannel(s.green, gradient, noise),
                       NoisyChannel(s.blue, -gradient, noise), alpha};
        }
    }
}

std::vector<Rgba16> PaintSprite(uint32_t side) {
    std::vector<Rgba16> canvas(static_cast<size_t>(side) * side, Rgba16{0, 0, 0, 0});
    NoiseSource noise(side);
    // Shapes of a few sizes, about a third of the ground covered, as in a sprite sheet.
    const int count = 40;
    for (int i = 0; i < count; ++i) {
        Shape s{};
        s.ellipse = noise.Next() % 2 == 0;
        const double scale = side / 16.0;
        s.halfWidth = scale * (0.6 + (noise.Next() % 1000) / 600.0);
        s.halfHeight = scale * (0.6 + (noise.Next() % 1000) / 600.0);
        s.corner = std::min(s.halfWidth, s.halfHeight) * 0.3;
        // Keeps the shape inside the canvas: with side 1024, half width 64 and a draw of 500, the
        // centre is 64 + 0.5 * 896 = 512.
        s.centreX = s.halfWidth + (noise.Next() % 1000) / 1000.0 * (side - 2 * s.halfWidth);
        s.centreY = s.halfHeight + (noise.Next() % 1000) / 1000.0 * (side - 2 * s.halfHeight);
        s.red = noise.Between(30, 230);
        s.green = noise.Between(30, 230);
        s.blue = noise.Between(30, 230);
        PaintShape(s, side, canvas, noise);
    }
    return canvas;
}

// Moves the caller's pointer past what it wrote. An 8-bit sample is the high byte alone.
void PutSample(uint8_t*& out, uint16_t value, uint8_t depth) {
    *out++ = static_cast<uint8_t>(value >> 8);
    if (depth == 16) {
        *out++ = static_cast<uint8_t>(value);
    }
}

}  // namespace

size_t SpriteImage::BytesPerPixel() const {
    return (ColorType == 6 ? 4u : 2u) * (BitDepth / 8u);
}

std::string NameOfKind(const SpriteKind& kind) {
    std::string name = kind.ColorType == 6 ? "rgba" : "graya";
    name += std::to_string(kind.BitDepth);
    if (kind.Interlaced) {
        name += "_adam7";
    }
    return name;
}

SpriteImage MakeSprite(uint32_t side, const SpriteKind& kind) {
    SpriteImage image;
    image.Width = side;
    image.Height = side;
    image.ColorType = kind.ColorType;
    image.BitDepth = kind.BitDepth;
    image.Interlaced = kind.Interlaced;
    const std::vector<Rgba16> canvas = PaintSprite(side);
    // RowBytes reads the width, colour type and depth, so they must be set by now. The loop below
    // writes through a bare pointer and has to produce exactly this many bytes. Rows stay in plain
    // order for interlaced kinds too; only the flag is passed on.
    image.Samples.resize(image.RowBytes() * side);
    uint8_t* out = image.Samples.data();
    for (const Rgba16& p : canvas) {
        if (kind.ColorType == 6) {
            PutSample(out, p.red, kind.BitDepth);
            PutSample(out, p.green, kind.BitDepth);
            PutSample(out, p.blue, kind.BitDepth);
        } else {
            // The weights add up to 256, so the shift brings the sum back to 16 bits: white, 65535
            // in each channel, stays 65535.
            const auto grey =
                static_cast<uint16_t>((p.red * 77u + p.green * 150u + p.blue * 29u) >> 8);
            PutSample(out, grey, kind.BitDepth);
        }
        PutSample(out, p.alpha, kind.BitDepth);
    }
    return image;
}
