/*
 * Cuts an image into samples, sums the texels of each and reduces the sums to one error per scale.
 * The bilinear and the mip walk differ only in which texels a sample gets: both fill a SampleSums,
 * hand it to a HaloTotal and return its mean. The choice of light sits in the CodeValues table,
 * built once per walk and shared by its samples. An image that isn't 32-bit or has no pixels gives
 * an empty result.
 */
#include "tools/halo/HaloMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "filter/SrgbTransfer.h"
#include "platform/TBitmap.h"

namespace {

// What each code of a channel adds to a sample's sums, 0-255: the code itself, or its linear
// light.
struct CodeValues {
    std::array<double, 256> value{};
    bool linear = false;

    explicit CodeValues(HaloLight light) : linear(light == HaloLight::Linear) {
        for (size_t code = 0; code < value.size(); ++code) {
            const double stored = static_cast<double>(code);
            value[code] = linear ? 255.0 * SrgbToLinear(stored / 255.0) : stored;
        }
    }

    // A mean of values as the error compares it: stored codes as they are, linear light
    // encoded back to sRGB.
    double Shown(double mean) const { return linear ? 255.0 * LinearToSrgb(mean / 255.0) : mean; }
};

// The texels one sample covers, summed: plainly and weighted by alpha. Sums of codes are whole
// numbers far below 2^53, exact in a double.
struct SampleSums {
    explicit SampleSums(const CodeValues& values) : codes(values) {}

    // Held by reference, so the table must outlive the sums; both walks declare it before their
    // loops.
    const CodeValues& codes;
    uint64_t texels = 0;
    uint64_t alpha = 0;
    std::array<double, 3> plain{};
    std::array<double, 3> weighted{};

    void Add(uint32_t word) {
        // Alpha is the top byte, then red, green and blue down to the lowest.
        const uint32_t a = word >> 24;
        const std::array<uint32_t, 3> colour = {(word >> 16) & 0xFF, (word >> 8) & 0xFF,
                                                word & 0xFF};
        ++texels;
        alpha += a;
        for (size_t c = 0; c < 3; ++c) {
            const double value = codes.value[colour[c]];
            plain[c] += value;
            weighted[c] += static_cast<double>(a) * value;
        }
    }
};

// The error of every sample, weighted by the sample's mean alpha.
class HaloTotal {
public:
    // Example in stored codes: one white texel of alpha 255 and three black ones of alpha 0 have a
    // plain mean of 63.75 and a weighted mean of 255, so the error is 191.25, with weight 63.75.
    void AddSample(const SampleSums& s) {
        // Without alpha the weighted mean would divide by zero, and the sample would weigh nothing
        // anyway.
        if (s.alpha == 0) {
            return;
        }
        double difference = 0;
        for (size_t c = 0; c < 3; ++c) {
            const double shown = s.codes.Shown(s.plain[c] / static_cast<double>(s.texels));
            const double wanted = s.codes.Shown(s.weighted[c] / static_cast<double>(s.alpha));
            difference += std::abs(shown - wanted);
        }
        // The mean alpha, not the sum: a block cut short at the border counts by its opacity, not
        // by its number of texels.
        const double weight = static_cast<double>(s.alpha) / static_cast<double>(s.texels);
        error_ += weight * difference / 3;
        weight_ += weight;
    }

    std::optional<double> Mean() const {
        if (weight_ == 0) {
            return std::nullopt;
        }
        return error_ / weight_;
    }

private:
    double error_ = 0;
    double weight_ = 0;
};

// The image's rows, looked up once: asking the bitmap for a row costs more than a pixel's work.
std::vector<const uint32_t*> RowsOf(const TBitmap& image) {
    // Callers check Measurable first: the cast to 32-bit words relies on that format.
    std::vector<const uint32_t*> rows(static_cast<size_t>(image.Height()));
    for (int32_t y = 0; y < image.Height(); ++y) {
        rows[static_cast<size_t>(y)] = reinterpret_cast<const uint32_t*>(image.ScanLine(y));
    }
    return rows;
}

bool Measurable(const TBitmap& image) {
    return image.PixelFormat() == TPixelFormat::pf32bit && image.Width() > 0 && image.Height() > 0;
}

}  // namespace

const char* NameOfLight(HaloLight light) {
    return light == HaloLight::Linear ? "linear light (sRGB texture)" : "stored sRGB codes";
}

std::optional<double> BilinearHalo(const TBitmap& image, HaloLight light) {
    if (!Measurable(image)) {
        return std::nullopt;
    }
    const CodeValues codes(light);
    HaloTotal total;
    const int32_t width = image.Width();
    const int32_t height = image.Height();
    const std::vector<const uint32_t*> rows = RowsOf(image);
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = rows[static_cast<size_t>(y)];
        // Clamped at the last row and column, so border texels count twice, and a 1 x 1 image adds
        // its texel four times.
        const uint32_t* next = rows[static_cast<size_t>(std::min(y + 1, height - 1))];
        for (int32_t x = 0; x < width; ++x) {
            const int32_t right = std::min(x + 1, width - 1);
            SampleSums sums(codes);
            sums.Add(row[x]);
            sums.Add(row[right]);
            sums.Add(next[x]);
            sums.Add(next[right]);
            total.AddSample(sums);
        }
    }
    return total.Mean();
}

std::optional<double> MipHalo(const TBitmap& image, int level, HaloLight light) {
    // Level 30 is the last whose side, 2^30, fits in int32_t.
    if (!Measurable(image) || level < 0 || level > 30) {
        return std::nullopt;
    }
    const CodeValues codes(light);
    HaloTotal total;
    const int32_t side = int32_t{1} << level;
    const std::vector<const uint32_t*> rows = RowsOf(image);
    for (int32_t top = 0; top < image.Height(); top += side) {
        // Blocks at the border are cut to the image: width 10 at level 2 gives columns 0-3, 4-7
        // and 8-9.
        const int32_t bottom = std::min(image.Height(), top + side);
        for (int32_t left = 0; left < image.Width(); left += side) {
            const int32_t right = std::min(image.Width(), left + side);
            SampleSums sums(codes);
            for (int32_t y = top; y < bottom; ++y) {
                for (int32_t x = left; x < right; ++x) {
                    sums.Add(rows[static_cast<size_t>(y)][x]);
                }
            }
            total.AddSample(sums);
        }
    }
    return total.Mean();
}

std::array<std::optional<double>, kHaloScales> MeasureHalo(const TBitmap& image, HaloLight light) {
    std::array<std::optional<double>, kHaloScales> errors;
    errors[0] = BilinearHalo(image, light);
    // From here the index is the mip level: errors[3] comes from 8 x 8 blocks.
    for (int level = 1; level < kHaloScales; ++level) {
        errors[static_cast<size_t>(level)] = MipHalo(image, level, light);
    }
    return errors;
}
