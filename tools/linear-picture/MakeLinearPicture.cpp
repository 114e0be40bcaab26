// Makes the picture of docs/edge-modes.md that shows when to fill in linear light: a sprite of
// small, saturated, outlined, anti-aliased shapes with black under its transparent pixels is fixed
// once by the best mode and once by the best mode in linear light, and each result is reduced to
// mip level 3 (the mean of every 8 x 8 block) and laid over a background twice: as a GPU draws an
// sRGB texture (texels decoded to linear light before averaging, blended in linear light, the
// result encoded back to sRGB) and as a picture drawn without sRGB decoding (the codes averaged
// and blended as they are). Beside them, the alpha-weighted mean of every block, what a
// premultiplied texture would show, the colour both fills aim at, and after the two fills their
// difference from it, sixteen times as strong, dark on white. Each screen pixel is shown enlarged
// with square pixels.
//   make-linear-picture OUTPUT.png
// Not part of the product; scripts/make-linear-picture builds and runs it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "filter/FilterAlphaEdgesBest.h"
#include "filter/SrgbTransfer.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "png/PngCodecRegistration.h"
#include "png/TPNGObject.h"
#include "tools/PictureSupport.h"

namespace {

constexpr int kSprite = 256;                    // sprite side in pixels
constexpr int kReduction = 8;                   // drawn at an eighth of its size: mip level 3
constexpr int kEnlarge = 8;                     // each screen pixel shown as an 8 x 8 square
constexpr int kMargin = 16;                     // around and between the panels
constexpr int kErrorGain = 16;                  // how much stronger the difference panels show it
constexpr double kGround[3] = {236, 236, 228};  // a light page, behind the sprite
constexpr uint8_t kPaper = 255;                 // around the panels

using picture::Rgb;

// Small round shapes of saturated colours with dark outlines, as game sprites are drawn, in a
// loose grid: at an eighth of the size nearly every block holds outline, fill and clear pixels.
bool ShapeAt(double x, double y, Rgb& colour) {
    const Rgb fills[] = {{255, 40, 20}, {30, 210, 60}, {40, 90, 255},  {255, 200, 0},
                         {255, 0, 200}, {0, 220, 230}, {255, 255, 255}};
    constexpr double kSpacing = 36;
    const int column = static_cast<int>(x / kSpacing);
    const int row = static_cast<int>(y / kSpacing);
    const int index = row * 7 + column;
    const double cx = (column + 0.5) * kSpacing + (index * 5 % 9) - 4;
    const double cy = (row + 0.5) * kSpacing + (index * 7 % 9) - 4;
    const double radius = 6 + index * 11 % 9;
    const double distance = std::hypot(x - cx, y - cy);
    if (distance > radius) {
        return false;
    }
    colour = distance > radius - 2.5 ? Rgb{24, 16, 40} : fills[index % 7];
    return true;
}

std::unique_ptr<TBitmap> MakeSprite() {
    return picture::SampleSprite(kSprite, ShapeAt);
}

enum class Drawing { SrgbTexture, Codes };
enum class Mean { Plain, AlphaWeighted };

// A code's value as the drawing averages it, 0..1, and back.
double Decode(uint32_t code, Drawing drawing) {
    const double stored = code / 255.0;
    return drawing == Drawing::SrgbTexture ? SrgbToLinear(stored) : stored;
}
uint32_t Encode(double value, Drawing drawing) {
    const double stored = drawing == Drawing::SrgbTexture ? LinearToSrgb(value) : value;
    return static_cast<uint32_t>(std::lround(255 * std::clamp(stored, 0.0, 1.0)));
}

// One screen pixel: the mean of an 8 x 8 block (the mip texel), plain or alpha-weighted,
// laid over the ground by its mean alpha, all in the drawing's values.
uint32_t ReducedPixel(TBitmap& image, int qx, int qy, Drawing drawing, Mean mean) {
    double sum[3] = {0, 0, 0};
    double alpha = 0;
    for (int y = qy * kReduction; y < (qy + 1) * kReduction; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.ScanLine(y));
        for (int x = qx * kReduction; x < (qx + 1) * kReduction; ++x) {
            const double a = (row[x] >> 24) / 255.0;
            const double weight = mean == Mean::Plain ? 1.0 : a;
            for (int c = 0; c < 3; ++c) {
                sum[c] += weight * Decode(row[x] >> (16 - 8 * c) & 0xFF, drawing);
            }
            alpha += a;
        }
    }
    const double n = kReduction * kReduction;
    const double opacity = alpha / n;
    const double total = mean == Mean::Plain ? n : alpha;
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {
        const double colour = total > 0 ? sum[c] / total : 0;
        const double ground = Decode(static_cast<uint32_t>(kGround[c]), drawing);
        pixel = pixel << 8 | Encode(colour * opacity + ground * (1 - opacity), drawing);
    }
    return pixel;
}

// The mean difference of red, green and blue between two screen pixels, made stronger and
// shown dark on white.
uint32_t DifferencePixel(uint32_t shown, uint32_t truth) {
    int difference = 0;
    for (int shift : {0, 8, 16}) {
        difference += std::abs(static_cast<int>(shown >> shift & 0xFF) -
                               static_cast<int>(truth >> shift & 0xFF));
    }
    const auto grey = static_cast<uint32_t>(std::max(0, 255 - kErrorGain * difference / 3));
    return grey * 0x010101u;
}

// The mean difference of red, green and blue from the truth over the panel's screen pixels.
double MeanDifference(TBitmap& image, TBitmap& truth, Drawing drawing) {
    const int side = kSprite / kReduction;
    double total = 0;
    for (int qy = 0; qy < side; ++qy) {
        for (int qx = 0; qx < side; ++qx) {
            const uint32_t shown = ReducedPixel(image, qx, qy, drawing, Mean::Plain);
            const uint32_t wanted = ReducedPixel(truth, qx, qy, drawing, Mean::AlphaWeighted);
            for (int shift : {0, 8, 16}) {
                total += std::abs(static_cast<int>(shown >> shift & 0xFF) -
                                  static_cast<int>(wanted >> shift & 0xFF)) /
                         3.0;
            }
        }
    }
    return total / (side * side);
}

// A panel of the reduced image, or with `truth` of its difference from the truth's.
void DrawPanel(TBitmap& image, TBitmap& picture, int left, int top, Drawing drawing, Mean mean,
               TBitmap* truth = nullptr) {
    const int side = kSprite / kReduction;
    for (int qy = 0; qy < side; ++qy) {
        for (int qx = 0; qx < side; ++qx) {
            uint32_t pixel = ReducedPixel(image, qx, qy, drawing, mean);
            if (truth != nullptr) {
                pixel = DifferencePixel(pixel,
                                        ReducedPixel(*truth, qx, qy, drawing, Mean::AlphaWeighted));
            }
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
        std::unique_ptr<TBitmap> best = picture::CopyOf(*sprite);
        FilterAlphaEdgesBest(*best, 0);
        std::unique_ptr<TBitmap> linear = picture::CopyOf(*sprite);
        FilterAlphaEdgesBest(*linear, 0, FillLight::Linear);

        // Columns: the alpha-weighted truth, best, best in linear light, then the differences
        // of best and of best in linear light from the truth. Rows: an sRGB texture, then a
        // drawing of the codes.
        const int panel = kSprite / kReduction * kEnlarge;
        TBitmap picture;
        picture.SetPixelFormat(TPixelFormat::pf32bit);
        picture.SetSize(6 * kMargin + 5 * panel, 3 * kMargin + 2 * panel);
        for (int y = 0; y < picture.Height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(picture.ScanLine(y));
            std::fill_n(row, picture.Width(), uint32_t{kPaper} * 0x010101u);
        }
        const Drawing drawings[] = {Drawing::SrgbTexture, Drawing::Codes};
        for (int r = 0; r < 2; ++r) {
            const int top = kMargin + r * (kMargin + panel);
            DrawPanel(*sprite, picture, kMargin, top, drawings[r], Mean::AlphaWeighted);
            DrawPanel(*best, picture, 2 * kMargin + panel, top, drawings[r], Mean::Plain);
            DrawPanel(*linear, picture, 3 * kMargin + 2 * panel, top, drawings[r], Mean::Plain);
            DrawPanel(*best, picture, 4 * kMargin + 3 * panel, top, drawings[r], Mean::Plain,
                      sprite.get());
            DrawPanel(*linear, picture, 5 * kMargin + 4 * panel, top, drawings[r], Mean::Plain,
                      sprite.get());
        }
        for (int r = 0; r < 2; ++r) {
            std::printf(
                "%s: mean difference from the truth, best %.3f, best in linear light %.3f\n",
                r == 0 ? "sRGB texture" : "codes as stored",
                MeanDifference(*best, *sprite, drawings[r]),
                MeanDifference(*linear, *sprite, drawings[r]));
        }
        picture::SavePicture(picture, argv[1]);
        std::printf("Saved %s\n", argv[1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
