#include "app/fix/EdgeFix.h"

#include <vector>

#include "app/fix/PaletteLimit.h"
#include "app/fix/PngImageCodec.h"
#include "core/CheckedSize.h"
#include "core/ImageView.h"
#include "filter/FillUnseen.h"
#include "platform/BitmapView.h"
#include "platform/TBitmap.h"

namespace {

void RunEdgeMode(const ImageView<uint8_t>& image, const FixOptions& options) {
    EdgeModeOf(options.Edges).Fix(image, options);
}

void RunEdgeMode(const ImageView<uint16_t>& image, const FixOptions& options) {
    EdgeModeOf(options.Edges).FixWide(image, options);
}

template <typename Sample>
void RunFilter(const ImageView<Sample>& image, const FixOptions& options) {
    RunEdgeMode(image, options);
    if (options.FillAuto) {
        FillUnseenCheaply(image, EdgeModeOf(options.Edges).Serves);
    }
}

// The filter works in place and leaves no trace of what it changed, so the words are kept
// aside first. One copy of the picture is cheap beside decoding and encoding it.
template <typename Sample>
std::vector<PixelWord<Sample>> CopyPixels(const ImageView<Sample>& grid) {
    std::vector<PixelWord<Sample>> words;
    words.reserve(static_cast<size_t>(grid.Width) * static_cast<size_t>(grid.Height));
    for (int32_t y = 0; y < grid.Height; ++y) {
        const PixelWord<Sample>* row = grid.Row(y);
        words.insert(words.end(), row, row + grid.Width);
    }
    return words;
}

// Pixels, not samples: a pixel of which any sample changed counts once, at either depth.
template <typename Sample>
uint64_t CountDifferences(const ImageView<Sample>& grid,
                          const std::vector<PixelWord<Sample>>& before) {
    uint64_t changed = 0;
    const PixelWord<Sample>* old = before.data();
    for (int32_t y = 0; y < grid.Height; ++y, old += grid.Width) {
        const PixelWord<Sample>* row = grid.Row(y);
        for (int32_t x = 0; x < grid.Width; ++x) {
            changed += row[x] != old[x] ? 1u : 0u;
        }
    }
    return changed;
}

template <typename Sample>
uint64_t FixView(const ImageView<Sample>& image, const FixOptions& options) {
    if (!options.CountChanges || image.Width <= 0 || image.Height <= 0) {
        RunFilter(image, options);
        return 0;
    }
    const std::vector<PixelWord<Sample>> before = CopyPixels(image);
    RunFilter(image, options);
    return CountDifferences(image, before);
}

bool HoldsPixelWords(const TBitmap& image) {
    return image.PixelFormat() == TPixelFormat::pf32bit && image.Width() > 0 && image.Height() > 0;
}

// Other formats than 32 bits are left alone.
void RunFilter(TBitmap& image, const FixOptions& options) {
    if (HoldsPixelWords(image)) {
        RunFilter(ViewOfBitmap(image), options);
    }
}

// The changes run makes to the picture, counted when the options ask for it.
template <typename Run>
uint64_t CountChangesOf(TBitmap& image, const FixOptions& options, Run run) {
    if (!options.CountChanges || !HoldsPixelWords(image)) {
        run();
        return 0;
    }
    const ImageView<uint8_t> grid = ViewOfBitmap(image);
    const std::vector<uint32_t> before = CopyPixels(grid);
    run();
    return CountDifferences(grid, before);
}

}  // namespace

uint64_t FixEdges(TBitmap& image, const FixOptions& options) {
    return CountChangesOf(image, options, [&] { RunFilter(image, options); });
}

uint64_t FixEdges(DecodedImage& decoded, const FixOptions& options) {
    if (decoded.HoldsWide()) {
        return FixView(decoded.Wide.View(), options);
    }
    // A palette source is written as a palette file again only by the encoders that can; the
    // others write the fixed picture as it is.
    if (!decoded.Palette || !WritesPaletteFiles(options.Codec.PngEncode) ||
        !HoldsPixelWords(*decoded.Image)) {
        decoded.Palette.reset();
        return FixEdges(*decoded.Image, options);
    }
    return CountChangesOf(*decoded.Image, options, [&] {
        FixWithinPalette(*decoded.Image, *decoded.Palette,
                         [&](TBitmap& image) { RunFilter(image, options); });
    });
}

uint64_t EdgeFixMemory(uint32_t width, uint32_t height, const FixOptions& options,
                       int sampleBytes) {
    const uint64_t wordBytes = sampleBytes == 2 ? 8 : 4;
    const uint64_t copy =
        options.CountChanges ? SaturatingMul(uint64_t{width} * height, wordBytes) : 0;
    return SaturatingAdd(copy, EdgeModeOf(options.Edges).Memory(width, height));
}
