/*
 * Solves for the colours of the transparent pixels listed by EdgeUnknowns and writes them back
 * into the image. Entry numbers from the tiles tie everything together: ReadStart, the normal
 * equations, the conjugate gradient solver and WriteSolution index their vectors by the same
 * numbering, channel after channel. One set of vectors serves each pass of the channel loop, which
 * reads the start, computes its residual, solves, then writes. That order matters, because the
 * residual has to belong to the starting point in the solution vector and the write replaces the
 * starting colours.
 */
#include "filter/EdgeLeastSquares.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/CheckedSize.h"
#include "filter/ConjugateGradients.h"
#include "filter/EdgeUnknowns.h"
#include "filter/HaloNormalEquations.h"
#include "filter/SrgbTransfer.h"
#include "platform/BitmapView.h"
#include "platform/TBitmap.h"

namespace {

// Solving the three channels together holds four vectors of three floats per unknown, the
// inverse diagonal and three bytes of held flags; one at a time, four floats, the inverse
// diagonal and one byte (21 bytes, within the 24 bytes per pixel the fill may take).
constexpr uint64_t kBytesTogether = (4 * 3 + 1) * sizeof(float) + 3;
constexpr uint64_t kBytesAlone = (4 * 1 + 1) * sizeof(float) + 1;
constexpr uint64_t kBudgetPerPixel = 20;
constexpr uint64_t kFillBytesPerPixel = 24;

int ChannelsTogether(uint64_t entries, uint64_t pixels) {
    // With 55 bytes per entry against 20 per pixel, solving together fits up to about 36% of the
    // pixels: for 1000 pixels, 363 entries take 19965 of 20000 bytes and give 3, while 364 take
    // 20020 and give 1.
    const bool fits =
        CheckedMulOrThrow(entries, kBytesTogether) <= CheckedMulOrThrow(pixels, kBudgetPerPixel);
    return fits ? 3 : 1;
}

// What is left of the budget for the sample weights once the vectors are held.
uint64_t CacheAllowance(uint64_t entries, int channels, uint64_t pixels) {
    const uint64_t vectors =
        CheckedMulOrThrow(entries, channels == 3 ? kBytesTogether : kBytesAlone);
    const uint64_t budget = CheckedMulOrThrow(pixels, kBudgetPerPixel);
    // The subtraction is unsigned, so it must not run when the vectors exceed the budget. With
    // 1000 pixels that are all entries, one channel takes 21000 of 20000 bytes and the result is
    // 0; 300 entries solved together take 16500 and leave 3500.
    return budget > vectors ? budget - vectors : 0;
}

// A vector of floats whose length is checked against what size_t can count.
std::vector<float> FloatVector(uint64_t count, int channels) {
    const uint64_t length = CheckedMulOrThrow(count, static_cast<uint64_t>(channels));
    // Called only for its check: the product is dropped, but a byte count beyond 64 bits throws
    // here.
    CheckedMulOrThrow(length, sizeof(float));
    // Matters where size_t is narrower than 64 bits, since the cast below would otherwise cut the
    // length and give a vector that is too short.
    if (length > SIZE_MAX / sizeof(float)) {
        throw std::bad_alloc();
    }
    return std::vector<float>(static_cast<size_t>(length));
}

// Calls visit(word, entry, x, y) for every unknown, in the order of the entries.
template <typename Sample, typename Visit>
void ForEachUnknown(const ImageView<Sample>& grid, const EdgeUnknowns& unknowns, Visit visit) {
    for (int32_t ty = 0; ty < unknowns.TilesDown(); ++ty) {
        for (int32_t tx = 0; tx < unknowns.TilesAcross(); ++tx) {
            const UnknownTile& tile = unknowns.Tile(tx, ty);
            if (tile.Empty()) {
                continue;
            }
            const int32_t left = tx * kUnknownTileSide;
            const int32_t top = ty * kUnknownTileSide;
            const int32_t width = std::min(kUnknownTileSide, grid.Width - left);
            const int32_t height = std::min(kUnknownTileSide, grid.Height - top);
            // The entry advances for each pixel of the tile, unknown or not, and a row is as long
            // as the tile's clipped width. In an image 20 pixels wide the second tile is 4 wide,
            // so its pixel (1, 2) has entry First + 2 * 4 + 1. This must agree with how
            // EdgeUnknowns counts entries.
            uint64_t entry = tile.First;
            for (int32_t j = 0; j < height; ++j) {
                const uint32_t bits = tile.RowBits(j);
                // The visitor gets a reference into this row, so WriteSolution can change the
                // pixel through it.
                PixelWord<Sample>* row = grid.Row(top + j) + left;
                for (int32_t i = 0; i < width; ++i, ++entry) {
                    if (bits >> i & 1) {
                        visit(row[i], entry, left + i, top + j);
                    }
                }
            }
        }
    }
}

// The starting colours, as samples or, with `linear`, as their linear light; entries of pixels
// that are not unknowns hold 0.
template <typename Sample>
void ReadStart(const ImageView<Sample>& grid, const EdgeUnknowns& unknowns, int firstChannel,
               int channels, const SrgbCodes* linear, float* solution) {
    const uint64_t entries = unknowns.Entries();
    // The loop below visits unknowns only, so the remaining entries get their 0 here.
    std::fill(solution, solution + entries * static_cast<uint64_t>(channels), 0.0f);
    ForEachUnknown(grid, unknowns, [&](PixelWord<Sample>& word, uint64_t entry, int32_t, int32_t) {
        for (int c = 0; c < channels; ++c) {
            const uint32_t code = SampleTraits<Sample>::Channel(word, firstChannel + c);
            // Channel c starts at c * entries, the layout the solver's ChannelOf expects.
            solution[static_cast<uint64_t>(c) * entries + entry] =
                linear ? linear->Linear(code) : static_cast<float>(code);
        }
    });
}

// Whether the pixel or one of its eight neighbours has alpha above 0. At the image's edges the
// coordinates go one pixel outside the grid, so PixelAt has to accept them.
template <typename Sample>
bool TouchesVisible(const ImageView<Sample>& grid, int32_t x, int32_t y) {
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if (PixelAt(grid, x + dx, y + dy) & SampleTraits<Sample>::kAlphaMask) {
                return true;
            }
        }
    }
    return false;
}

// The sample written for a solved value: its change from the starting sample rounded to a
// whole number of steps, clipped to 0..max.
uint32_t ChannelSample(float value, uint32_t start, float step, float max) {
    const float begin = static_cast<float>(start);
    // With start 100 and step 4, a value of 107 is 1.75 steps away, rounds to 2 and gives 108; 101
    // rounds to 0 steps and keeps 100. Halves round away from the start. The clip comes last, so
    // near the ends the change can be less than a whole step: start 253 and value 255 reach 257,
    // then 255.
    const float steps = std::round((value - begin) / step);
    return static_cast<uint32_t>(std::clamp(begin + steps * step, 0.0f, max) + 0.5f);
}

// With `linear`, the values are linear light and each becomes the code nearest to it there.
template <typename Sample>
void WriteSolution(const ImageView<Sample>& grid, const EdgeUnknowns& unknowns, int firstChannel,
                   int channels, float step, const SrgbCodes* linear, const float* solution) {
    const uint64_t entries = unknowns.Entries();
    using Traits = SampleTraits<Sample>;
    using Word = PixelWord<Sample>;
    constexpr auto kMax = static_cast<float>(Traits::kMax);
    ForEachUnknown(grid, unknowns, [&](Word& word, uint64_t entry, int32_t x, int32_t y) {
        // The step is in sample units here, so with 16 bits it is at least 257 and first-ring
        // pixels move by whole 8-bit units even at Step 1. With 8 bits and Step 1 the neighbour
        // test is skipped. Writing colours leaves alpha alone, so earlier writes don't affect the
        // test.
        const float own = step > 1.0f && TouchesVisible(grid, x, y) ? step : 1.0f;
        for (int c = 0; c < channels; ++c) {
            const unsigned shift = Traits::kBits * static_cast<unsigned>(firstChannel + c);
            const float value = solution[static_cast<uint64_t>(c) * entries + entry];
            // Still the starting sample, because each channel is written once and only into its
            // own bits.
            const uint32_t start = Traits::Channel(word, firstChannel + c);
            const uint32_t code = linear ? linear->NearestInSteps(value, start, own)
                                         : ChannelSample(value, start, own, kMax);
            // The channel's bits are cleared before the code is put in. A code above kMax would
            // spill into the next channel, which is why ChannelSample clips.
            word = (word & ~(Word{Traits::kMax} << shift)) | Word{code} << shift;
        }
    });
}

}  // namespace

template <typename Sample>
LeastSquaresReport SolveEdgeLeastSquares(const ImageView<Sample>& grid,
                                         const LeastSquaresSettings& settings) {
    LeastSquaresReport report;
    // Must come before the casts to unsigned below, which would turn a negative side into a huge
    // count.
    if (grid.Width <= 0 || grid.Height <= 0) {
        return report;
    }
    const EdgeUnknowns unknowns{ImageView<const Sample>(grid)};
    report.Unknowns = unknowns.Count();
    // Also the way out for an image that is wholly transparent or has no transparent pixel; the
    // report then stays at zeros, ChannelsTogether included.
    if (unknowns.Count() == 0) {
        return report;
    }
    const uint64_t pixels = static_cast<uint64_t>(grid.Width) * static_cast<uint64_t>(grid.Height);
    const uint64_t entries = unknowns.Entries();
    // The step counts in 8-bit units whatever the samples.
    constexpr int kUnitsPerStep = SampleTraits<Sample>::kMax / 255;  // 1, or 257 for 16 bits
    const auto kStepScale = static_cast<float>(kUnitsPerStep);
    // Any setting other than 1 or 3 falls back to the budget. A group of 2 would make the loop
    // below ask for a fourth channel.
    const int channels = settings.ChannelsTogether == 1 || settings.ChannelsTogether == 3
                             ? settings.ChannelsTogether
                             : ChannelsTogether(entries, pixels);
    report.ChannelsTogether = channels;
    // The vectors are allocated after this, so their size is taken off the allowance beforehand.
    const HaloNormalEquations<Sample> equations(grid, unknowns, settings.Smoothness,
                                                CacheAllowance(entries, channels, pixels));

    std::vector<float> inverseDiagonal = FloatVector(entries, 1);
    equations.InverseDiagonal(inverseDiagonal.data());
    std::vector<float> solution = FloatVector(entries, channels);
    std::vector<float> residual = FloatVector(entries, channels);
    std::vector<float> direction = FloatVector(entries, channels);
    std::vector<float> product = FloatVector(entries, channels);
    std::vector<uint8_t> held(solution.size());
    // Holds bare pointers, so the five vectors must not be resized while the loop runs. Direction,
    // Product and Held need no clearing between passes, as the solver sets them before reading
    // them.
    const ConjugateGradientVectors vectors{solution.data(), residual.data(), direction.data(),
                                           product.data(), held.data()};
    const ConjugateGradientLimits limits{settings.Rounds, settings.IterationsPerRound,
                                         settings.Tolerance, 0.0f,
                                         static_cast<float>(SampleTraits<Sample>::kMax)};
    const OperatorProduct apply = [&](const float* values, float* out) {
        equations.Apply(channels, values, out);
    };
    // Null doubles as the switch for working on the codes themselves.
    const SrgbCodes* linear =
        settings.Linear ? &SrgbCodes::OfBits(SampleTraits<Sample>::kBits) : nullptr;
    // Solved alone, a channel is written before the next is read, which is harmless to the next
    // one's start because the write touches only its own bits.
    for (int first = 0; first < 3; first += channels) {
        ReadStart(grid, unknowns, first, channels, linear, solution.data());
        equations.Residual(first, channels, residual.data(), linear ? linear->Table() : nullptr);
        const ConjugateGradientOutcome outcome = SolveWithConjugateGradients(
            entries, channels, inverseDiagonal.data(), vectors, apply, limits);
        for (int c = 0; c < channels; ++c) {
            const auto channel = static_cast<size_t>(first) + static_cast<size_t>(c);
            // The solver numbers channels from 0 in each call, so a channel solved alone is its
            // channel 0 and is stored under first. The residual describes the solution before
            // WriteSolution rounds it.
            report.Iterations[channel] = outcome.Iterations[static_cast<size_t>(c)];
            report.RelativeResidual[channel] = outcome.RelativeResidual[static_cast<size_t>(c)];
        }
        // Raising the step to at least 1 keeps the default-like settings below 1, such as 0, from
        // dividing by zero in ChannelSample. Step 2 becomes 514 on 16-bit samples.
        WriteSolution(grid, unknowns, first, channels, std::max(settings.Step, 1.0f) * kStepScale,
                      linear, solution.data());
    }
    return report;
}

// The template's body is in this source file, so other files can link only against the sample
// types instantiated here.
template LeastSquaresReport SolveEdgeLeastSquares(const ImageView<uint8_t>&,
                                                  const LeastSquaresSettings&);
template LeastSquaresReport SolveEdgeLeastSquares(const ImageView<uint16_t>&,
                                                  const LeastSquaresSettings&);

LeastSquaresReport SolveEdgeLeastSquares(TBitmap& image, const LeastSquaresSettings& settings) {
    // Checked before a view is made, since the solver reads the pixels as four 8-bit samples.
    if (image.PixelFormat() != TPixelFormat::pf32bit || image.Width() <= 0 || image.Height() <= 0) {
        return LeastSquaresReport{};
    }
    return SolveEdgeLeastSquares(ViewOfBitmap(image), settings);
}

uint64_t EdgeLeastSquaresMemory(uint32_t width, uint32_t height) {
    // Two 32-bit sides can't overflow the 64-bit product; only the factor of 24 can, and then the
    // result stays at the maximum instead of wrapping to a small figure.
    return SaturatingMul(uint64_t{width} * height, kFillBytesPerPixel);
}
