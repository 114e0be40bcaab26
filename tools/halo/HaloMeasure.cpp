/*
 * Scores how far plain averaging of straight-alpha texels shifts colour from the alpha-weighted
 * average. Both measures walk the image in samples, add up each sample's texels in a fresh
 * SampleSums and pass it to one HaloTotal, whose mean is the result. They differ only in the
 * texels a sample covers: overlapping 2 x 2 windows or separate square blocks. Measurable has to
 * pass before RowsOf runs, because the rows are read as 32-bit words.
 */
#include "tools/halo/HaloMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/TBitmap.h"

namespace {

// The texels one sample covers, summed: plainly and weighted by alpha.
struct SampleSums {
    uint64_t texels = 0;
    uint64_t alpha = 0;
    std::array<uint64_t, 3> plain{};
    std::array<uint64_t, 3> weighted{};

    // A word holds alpha in its top byte, then red, green and blue. The sums stay whole numbers,
    // so no rounding occurs before AddSample divides.
    void Add(uint32_t word) {
        const uint64_t a = word >> 24;
        const std::array<uint64_t, 3> colour = {(word >> 16) & 0xFF, (word >> 8) & 0xFF,
                                                word & 0xFF};
        ++texels;
        alpha += a;
        for (size_t c = 0; c < 3; ++c) {
            plain[c] += colour[c];
            weighted[c] += a * colour[c];
        }
    }
};

// The error of every sample, weighted by the sample's mean alpha.
class HaloTotal {
public:
    void AddSample(const SampleSums& s) {
        // A fully transparent sample shows nothing, and its weighted mean would divide by zero.
        if (s.alpha == 0) {
            return;
        }
        double difference = 0;
        for (size_t c = 0; c < 3; ++c) {
            const double shown = static_cast<double>(s.plain[c]) / static_cast<double>(s.texels);
            const double wanted = static_cast<double>(s.weighted[c]) / static_cast<double>(s.alpha);
            difference += std::abs(shown - wanted);
        }
        // One opaque texel of 255 among three of all zeros shows 63.75 where 255 is wanted: an
        // error of 191.25 with weight 63.75.
        const double weight = static_cast<double>(s.alpha) / static_cast<double>(s.texels);
        error_ += weight * difference / 3;
        weight_ += weight;
    }

    std::optional<double> Mean() const {
        // Every counted sample adds a positive weight, so exactly zero means none was counted.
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

std::optional<double> BilinearHalo(const TBitmap& image) {
    if (!Measurable(image)) {
        return std::nullopt;
    }
    HaloTotal total;
    const int32_t width = image.Width();
    const int32_t height = image.Height();
    const std::vector<const uint32_t*> rows = RowsOf(image);
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = rows[static_cast<size_t>(y)];
        const uint32_t* next = rows[static_cast<size_t>(std::min(y + 1, height - 1))];
        for (int32_t x = 0; x < width; ++x) {
            // The last column and row pair with themselves, so edge texels count twice, as with
            // clamped sampling.
            const int32_t right = std::min(x + 1, width - 1);
            SampleSums sums;
            sums.Add(row[x]);
            sums.Add(row[right]);
            sums.Add(next[x]);
            sums.Add(next[right]);
            total.AddSample(sums);
        }
    }
    return total.Mean();
}

std::optional<double> MipHalo(const TBitmap& image, int level) {
    // Level 30 is the largest whose side, 1 << level, fits in int32_t.
    if (!Measurable(image) || level < 0 || level > 30) {
        return std::nullopt;
    }
    HaloTotal total;
    const int32_t side = int32_t{1} << level;
    const std::vector<const uint32_t*> rows = RowsOf(image);
    for (int32_t top = 0; top < image.Height(); top += side) {
        // Blocks at the far edges may be smaller: a width of 5 at level 1 gives 2, 2 and 1. Means
        // stay right because they divide by the texels added.
        const int32_t bottom = std::min(image.Height(), top + side);
        for (int32_t left = 0; left < image.Width(); left += side) {
            const int32_t right = std::min(image.Width(), left + side);
            SampleSums sums;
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

std::array<std::optional<double>, kHaloScales> MeasureHalo(const TBitmap& image) {
    std::array<std::optional<double>, kHaloScales> errors;
    // Slot 0 takes the bilinear error, since one-texel blocks at level 0 would give zero; other
    // slots match their mip level.
    errors[0] = BilinearHalo(image);
    for (int level = 1; level < kHaloScales; ++level) {
        errors[static_cast<size_t>(level)] = MipHalo(image, level);
    }
    return errors;
}
