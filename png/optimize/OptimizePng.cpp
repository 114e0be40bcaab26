#include "png/optimize/OptimizePng.h"

#include <algorithm>

#include "png/format/PngFormat.h"
#include "png/optimize/ColorCensus.h"
#include "png/optimize/DeflateStreams.h"
#include "png/optimize/EffortPlans.h"
#include "png/optimize/FilterEvolution.h"
#include "png/optimize/FilterStrategies.h"
#include "png/optimize/FinalLevelChoice.h"
#include "png/optimize/PaletteLayout.h"
#include "png/optimize/PngFileAssembly.h"
#include "png/optimize/RowSample.h"
#include "png/optimize/ScanlinePacking.h"

namespace {

template <typename View>
void CheckArguments(const View& image, const OptimizeSettings& settings) {
    if (settings.Effort < kLowestOptimizeEffort || settings.Effort > kHighestOptimizeEffort) {
        throw EPngOptimizeError("the optimiser's effort must be 1 to 4");
    }
    if (!image.Top || image.Width <= 0 || image.Height <= 0 ||
        static_cast<uint32_t>(image.Width) > kLargestPngSide ||
        static_cast<uint32_t>(image.Height) > kLargestPngSide) {
        throw EPngOptimizeError("the optimiser needs an image of 1 to 65535 pixels a side");
    }
    const uint64_t magnitude = image.RowStep < 0 ? 0 - static_cast<uint64_t>(image.RowStep)
                                                 : static_cast<uint64_t>(image.RowStep);
    if (image.Height > 1 && magnitude < static_cast<uint64_t>(image.Width)) {
        throw EPngOptimizeError("the rows of the image overlap");
    }
    const GivenPalette* palette = settings.Palette;
    if (palette && !settings.KeepRgba &&
        (!palette->Entries || palette->Entries->empty() || palette->Entries->size() > 256 ||
         !palette->Indexes)) {
        throw EPngOptimizeError("a given palette needs 1 to 256 entries and every pixel's index");
    }
}

SampleFormat PaletteFormat(const ColorCensus& census, PaletteOrder order) {
    SampleFormat format;
    format.ColorType = kColorPalette;
    format.Colors = LayOutPalette(census, order);
    format.BitDepth = PaletteBitDepth(format.Colors.Entries.size());
    return format;
}

// The image in as few channels as hold it, without a palette.
SampleFormat ChannelFormat(const ColorCensus& census) {
    SampleFormat format;
    if (census.Grey) {
        format.ColorType = census.Opaque ? kColorGrey : kColorGreyAlpha;
        format.BitDepth = census.Opaque && census.FitsPalette ? GreyBitDepth(census) : kDepth8;
    } else {
        format.ColorType = census.Opaque ? kColorRgb : kColorRgba;
    }
    return format;
}

// Whether the channels' rows are few enough bytes to be tried beside packed indexes: on icons
// of a few hundred bytes the palette's chunks outweigh what the indexes save.
bool SmallEnoughBesidePackedIndexes(const ImageView<const uint8_t>& image,
                                    const SampleFormat& channels, const EffortPlan& plan) {
    size_t rowBytes = 0;
    return ScanlineBytes(static_cast<uint32_t>(image.Width), channels, rowBytes) &&
           (rowBytes + 1) * static_cast<uint64_t>(image.Height) <= plan.ChannelsBesidePackedUpTo;
}

// The formats worth a trial, in a fixed order.
std::vector<SampleFormat> CandidateFormats(const ImageView<const uint8_t>& image,
                                           const EffortPlan& plan,
                                           const OptimizeSettings& settings) {
    if (settings.KeepRgba) {
        return {SampleFormat{}};
    }
    if (settings.Palette) {
        SampleFormat given;
        given.ColorType = kColorPalette;
        given.Colors = KeepPaletteLayout(*settings.Palette->Entries, settings.Palette->Indexes);
        given.BitDepth = PaletteBitDepth(given.Colors.Entries.size());
        return {given};
    }
    ColorCensus census = TakeColorCensus(image);
    // Grey pixels stay colour when a colour profile describes them.
    census.Grey = census.Grey && settings.ColourTypes != OptimizeColourTypes::ColourOnly;
    const SampleFormat channels = ChannelFormat(census);
    // Grey without a palette is never larger than a palette of the same depth: it needs no
    // PLTE chunk, and its samples are the same numbers in another order.
    const bool paletteUseful = census.FitsPalette &&
                               settings.ColourTypes != OptimizeColourTypes::GreyOnly &&
                               !(channels.ColorType == kColorGrey &&
                                 channels.BitDepth <= PaletteBitDepth(census.Colors.size()));
    std::vector<SampleFormat> formats;
    if (paletteUseful) {
        for (PaletteOrder order : plan.PaletteOrders) {
            formats.push_back(PaletteFormat(census, order));
        }
    }
    // Indexes of 4 bits or fewer are at least twice as compact as any channels: on the real
    // sprite sets the channels won for a handful of such images by a few bytes, and their trial
    // would hold a full-size copy of a large image of few colours. Small images may still try
    // them, where the plan asks.
    const bool packedIndexes = census.FitsPalette && census.Colors.size() <= 16 &&
                               !SmallEnoughBesidePackedIndexes(image, channels, plan);
    if (!paletteUseful || (plan.CompareFormats && !packedIndexes)) {
        formats.push_back(channels);
    }
    return formats;
}

// Bytes the format adds to the file besides the image data: PLTE and tRNS chunks.
size_t PaletteChunkBytes(const SampleFormat& format) {
    if (format.ColorType != kColorPalette) {
        return 0;
    }
    const Palette& palette = format.Colors;
    return 12 + 3 * palette.Entries.size() +
           (palette.TranslucentEntries > 0 ? 12 + palette.TranslucentEntries : 0);
}

const std::vector<FilterStrategy>& StrategiesFor(const EffortPlan& plan,
                                                 const SampleFormat& format) {
    const bool indexes = format.ColorType == kColorPalette || format.BitDepth < kDepth8;
    return indexes ? plan.IndexStrategies : plan.ByteStrategies;
}

// One format with one strategy, and what it costs.
struct Trial {
    size_t Format = 0;
    FilterStrategy Strategy = FilterStrategy::None;
    size_t Order = 0;  // position among all trials, which breaks ties
    size_t Bytes = 0;  // stream and palette chunks
    std::vector<uint8_t> Filtered;
    std::vector<uint8_t> Stream;
    bool Sampled = false;   // Bytes is an estimate from some rows; Filtered holds only them
    bool Refilter = false;  // ranked whole, but Filtered was given to the next trial
    bool Evolved = false;   // Filtered holds the genetic search's rows, not Strategy's

    bool operator<(const Trial& other) const {
        return Bytes != other.Bytes ? Bytes < other.Bytes : Order < other.Order;
    }
};

// The most bytes of filtered data among the image's formats.
template <typename View>
size_t LargestFilteredBytes(const View& image, const std::vector<SampleFormat>& formats) {
    size_t largest = 0;
    for (const SampleFormat& format : formats) {
        size_t rowBytes = 0;
        if (!ScanlineBytes(static_cast<uint32_t>(image.Width), format, rowBytes)) {
            return SIZE_MAX;
        }
        largest = std::max(largest, (rowBytes + 1) * static_cast<size_t>(image.Height));
    }
    return largest;
}

// Whether the filtered data of a single best trial is given to the next trial instead of being
// kept: then it is filtered again at the end unless it was the last, and one image's worth of
// filtered data is held instead of two. Only large images of 8-bit samples, whose rows are
// packed on demand too, so that no format's trials hold more.
template <typename View>
bool RefiltersTheBest(const View& image, size_t keep) {
    return keep == 1 && sizeof(image.Top[0]) == 4 &&
           IsLargeImage(static_cast<uint64_t>(image.Width), static_cast<uint64_t>(image.Height));
}

// Row filter types of each format's trials, for the genetic search (empty when it does not run).
using RowTypeSeeds = std::vector<std::vector<uint8_t>>;

// A trial's place in the ranking, without its data.
struct RankedTrial {
    size_t Format = 0;
    FilterStrategy Strategy = FilterStrategy::None;
    size_t Order = 0;
    size_t Bytes = 0;
};

// Trials whose sampled rows compress to the same bytes (a heuristic that chose one filter type on
// every sampled row, beside that type on every row) differ only on the other rows, so the whole
// image decides between them: on a 740 x 560 sheet the sample could not tell Up from bigrams,
// whose whole stream was 2% smaller at every level. Only for a single best trial of an image
// below the large size, whose whole data twice over the memory estimate holds.
template <typename View>
void SettleSampledTie(const View& image, const std::vector<SampleFormat>& formats,
                      const EffortPlan& plan, const std::vector<RankedTrial>& ranked,
                      std::vector<Trial>& kept, ScratchBuffer& scratch) {
    if (kept.size() != 1 || !kept.front().Sampled ||
        IsLargeImage(static_cast<uint64_t>(image.Width), static_cast<uint64_t>(image.Height))) {
        return;
    }
    Trial& best = kept.front();
    const auto tied = [&best](const RankedTrial& trial) { return trial.Bytes == best.Bytes; };
    if (std::count_if(ranked.begin(), ranked.end(), tied) < 2) {
        return;
    }
    std::vector<uint8_t> whole;
    size_t bestWhole = SIZE_MAX;
    // In ranking order, so that the earlier trial wins a tie again.
    for (const RankedTrial& trial : ranked) {
        if (!tied(trial)) {
            continue;
        }
        const SampleFormat& format = formats[trial.Format];
        const Scanlines lines = PackScanlines(image, format);
        FilterScanlines(lines, format.FilterStride(), trial.Strategy, whole);
        const size_t bytes =
            CompressWithLibdeflate(whole.data(), whole.size(), plan.RankLevel, scratch) +
            PaletteChunkBytes(format);
        if (bytes < bestWhole) {
            bestWhole = bytes;
            best.Format = trial.Format;
            best.Strategy = trial.Strategy;
            best.Order = trial.Order;
            best.Filtered.swap(whole);
        }
    }
    best.Sampled = false;
    best.Bytes = bestWhole;
}

// Compresses every trial at the ranking level, on some of a large image's rows, and keeps the
// best few with their filtered data (and their streams when those are final). A trial that drops
// out of the best gives its buffers to the next one, so large images are not allocated again for
// every trial.
template <typename View>
std::vector<Trial> RankTrials(const View& image, const std::vector<SampleFormat>& formats,
                              const EffortPlan& plan, std::vector<RowTypeSeeds>& seeds,
                              ScratchBuffer& scratch) {
    const bool single = plan.SingleFinalCandidateAbove != 0 &&
                        LargestFilteredBytes(image, formats) > plan.SingleFinalCandidateAbove;
    const auto keep = static_cast<size_t>(single ? 1 : plan.FinalCandidates);
    const bool refilter = RefiltersTheBest(image, keep);
    std::vector<Trial> kept;
    std::vector<RankedTrial> ranked;
    Trial current;
    size_t order = 0;
    for (size_t f = 0; f < formats.size(); ++f) {
        const Scanlines lines = PackScanlines(image, formats[f]);
        const std::vector<RowBand> rows =
            RankingRows(lines.Height, lines.RowBytes, plan.RankWholeUpTo);
        const uint32_t rankedRows = RowsIn(rows);
        const bool sampled = rankedRows < lines.Height;
        const size_t filteredBytes = (lines.RowBytes + 1) * static_cast<size_t>(lines.Height);
        for (FilterStrategy strategy : StrategiesFor(plan, formats[f])) {
            if (strategy == FilterStrategy::Incremental && filteredBytes > plan.IncrementalUpTo) {
                continue;
            }
            FilterRowBands(lines, formats[f].FilterStride(), strategy, rows, current.Filtered);
            current.Format = f;
            current.Strategy = strategy;
            current.Order = order++;
            current.Sampled = sampled;
            if (!sampled && current.Filtered.size() <= plan.EvolveUpTo) {
                seeds[f].push_back(RowFilterTypes(current.Filtered, lines.RowBytes));
            }
            const size_t stream = CompressWithLibdeflate(
                current.Filtered.data(), current.Filtered.size(), plan.RankLevel, scratch);
            // A sample's stream scaled to the whole image, so that it weighs against the
            // palette's chunks and against formats ranked whole.
            current.Bytes =
                static_cast<size_t>(static_cast<uint64_t>(stream) * lines.Height / rankedRows) +
                PaletteChunkBytes(formats[f]);
            ranked.push_back({f, strategy, current.Order, current.Bytes});
            if (kept.size() == keep && !(current < kept.back())) {
                continue;
            }
            if (plan.FinalLevel == plan.RankLevel && !sampled) {
                current.Stream.assign(scratch.begin(),
                                      scratch.begin() + static_cast<ptrdiff_t>(stream));
            }
            Trial dropped;
            if (kept.size() == keep) {
                dropped = std::move(kept.back());
                kept.pop_back();
            }
            std::vector<uint8_t> working;
            if (refilter && !sampled) {
                working = std::move(current.Filtered);
                current.Filtered.clear();
                current.Refilter = true;
            }
            const auto at = std::upper_bound(kept.begin(), kept.end(), current);
            kept.insert(at, std::move(current));
            current = std::move(dropped);
            if (!working.empty()) {
                current.Filtered = std::move(working);
            }
        }
    }
    // The last trial filtered still has its rows in the working buffer.
    if (!kept.empty() && kept.front().Refilter && kept.front().Order + 1 == order) {
        kept.front().Filtered = std::move(current.Filtered);
        kept.front().Refilter = false;
    }
    SettleSampledTie(image, formats, plan, ranked, kept, scratch);
    return kept;
}

// The single candidate of a plan that has nothing to compare.
template <typename View>
std::vector<Trial> OnlyTrial(const View& image, const SampleFormat& format,
                             const EffortPlan& plan) {
    Trial trial;
    trial.Strategy = StrategiesFor(plan, format).front();
    const Scanlines lines = PackScanlines(image, format);
    FilterScanlines(lines, format.FilterStride(), trial.Strategy, trial.Filtered);
    std::vector<Trial> trials;
    trials.push_back(std::move(trial));
    return trials;
}

// Large images that the ranking compressed to a small part of their size (Hedgewars' maps,
// wide transparent areas) spend the most time at the final level for the least gain.
bool TakesLargeFinalLevel(const Trial& trial, const EffortPlan& plan, bool ranked) {
    const size_t size = trial.Filtered.size();
    return plan.LargeFinalLevel != 0 && size > plan.LargeFinalLevelAbove &&
           (!ranked || trial.Bytes < size / plan.LargeFinalLevelStreamShare);
}

int FinalLevelFor(const Trial& trial, const EffortPlan& plan, bool ranked, ScratchBuffer& scratch) {
    if (plan.QuickFinalLevel == 0) {
        return plan.FinalLevel;
    }
    const bool large = TakesLargeFinalLevel(trial, plan, ranked);
    const FinalLevels levels{.Thorough = large ? plan.LargeFinalLevel : plan.FinalLevel,
                             .Quick = plan.QuickFinalLevel,
                             .SlicesAbove = plan.FinalLevelSlicesAbove};
    return ChooseFinalLevel(trial.Filtered.data(), trial.Filtered.size(), ranked ? trial.Bytes : 0,
                            levels, scratch);
}

// Filters the whole image for the best trials that were ranked on some rows.
template <typename View>
void FilterWholeImages(std::vector<Trial>& best, const View& image,
                       const std::vector<SampleFormat>& formats) {
    for (Trial& trial : best) {
        if (trial.Sampled || trial.Refilter) {
            const SampleFormat& format = formats[trial.Format];
            const Scanlines lines = PackScanlines(image, format);
            FilterScanlines(lines, format.FilterStride(), trial.Strategy, trial.Filtered);
        }
    }
}

// The genetic search's rows for the best trial's format, seeded by every trial of that format, as
// a trial of their own ahead of the others when they differ from the best trial's. Both go on to
// the thorough search: on a third of the images whose rows it changed, the thorough stream of
// the search's rows was the larger, though libdeflate at the search's level found it smaller.
template <typename View>
void EvolveBestFilters(std::vector<Trial>& best, const View& image,
                       const std::vector<SampleFormat>& formats,
                       const std::vector<RowTypeSeeds>& seeds, const EffortPlan& plan) {
    if (best.empty() || seeds.empty() || seeds[best.front().Format].empty()) {
        return;
    }
    Trial& trial = best.front();
    const SampleFormat& format = formats[trial.Format];
    const Scanlines lines = PackScanlines(image, format);
    Trial evolved;
    evolved.Format = trial.Format;
    evolved.Strategy = trial.Strategy;
    evolved.Order = trial.Order;
    evolved.Bytes = trial.Bytes;
    evolved.Evolved = true;
    EvolveRowFilters(lines, format.FilterStride(), seeds[trial.Format], plan.Evolution,
                     evolved.Filtered);
    if (evolved.Filtered != trial.Filtered) {
        best.insert(best.begin(), std::move(evolved));
    }
}

// The thorough search for this much filtered data, which the ranking compressed to rankBytes
// (0: not ranked), or none when it is too large for it.
const ThoroughSearch* ThoroughSearchFor(size_t filtered, size_t rankBytes, const EffortPlan& plan) {
    for (const EffortPlan::ThoroughTier& tier : plan.ThoroughTiers) {
        if (filtered <= tier.UpTo) {
            return &tier.Search;
        }
    }
    if (filtered >= plan.HugeThoroughFrom && filtered <= plan.HugeThoroughUpTo && rankBytes > 0 &&
        rankBytes < filtered / plan.HugeThoroughStreamShare) {
        return &plan.HugeThorough;
    }
    return nullptr;
}

// The final streams of the best trials: the thorough search for the best few when their
// filtered data is small enough for it, which nearly always beats libdeflate's best level by
// more than a per cent; libdeflate at the final level for the others, unless the ranking
// already used it.
void CompressFinalStreams(std::vector<Trial>& best, const std::vector<SampleFormat>& formats,
                          const EffortPlan& plan, bool ranked, ScratchBuffer& scratch) {
    for (size_t i = 0; i < best.size(); ++i) {
        Trial& trial = best[i];
        const int thorough = plan.ThoroughCandidates + (best.front().Evolved ? 1 : 0);
        const ThoroughSearch* search =
            static_cast<int>(i) < thorough
                ? ThoroughSearchFor(trial.Filtered.size(), ranked ? trial.Bytes : 0, plan)
                : nullptr;
        if (search != nullptr) {
            CompressThoroughly(trial.Filtered.data(), trial.Filtered.size(), *search, trial.Stream);
        } else if (!ranked || plan.FinalLevel != plan.RankLevel || trial.Sampled) {
            const int level = FinalLevelFor(trial, plan, ranked, scratch);
            const size_t stream = CompressWithLibdeflate(trial.Filtered.data(),
                                                         trial.Filtered.size(), level, scratch);
            // The filtered data has been compressed: it need not live beside the stream.
            std::vector<uint8_t>().swap(trial.Filtered);
            trial.Stream.assign(scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(stream));
        }
        std::vector<uint8_t>().swap(trial.Filtered);
        trial.Bytes = trial.Stream.size() + PaletteChunkBytes(formats[trial.Format]);
    }
}

size_t TrialCount(const std::vector<SampleFormat>& formats, const EffortPlan& plan) {
    size_t count = 0;
    for (const SampleFormat& format : formats) {
        count += StrategiesFor(plan, format).size();
    }
    return count;
}

// The search over formats and strategies, and the file of the smallest result.
template <typename View>
std::vector<uint8_t> OptimizeInFormats(const View& image, const std::vector<SampleFormat>& formats,
                                       const EffortPlan& plan) {
    // Working memory for the compressors, as large as the largest filtered image.
    ScratchBuffer scratch;
    const bool ranked = TrialCount(formats, plan) > 1;
    std::vector<RowTypeSeeds> seeds(formats.size());
    std::vector<Trial> best = ranked ? RankTrials(image, formats, plan, seeds, scratch)
                                     : OnlyTrial(image, formats.front(), plan);
    FilterWholeImages(best, image, formats);
    EvolveBestFilters(best, image, formats, seeds, plan);
    CompressFinalStreams(best, formats, plan, ranked, scratch);
    // Only the winner's stream goes on into the file.
    ScratchBuffer().swap(scratch);
    const auto winner = std::min_element(best.begin(), best.end());
    std::vector<uint8_t> stream = std::move(winner->Stream);
    const size_t format = winner->Format;
    best.clear();
    return AssemblePngFile(static_cast<uint32_t>(image.Width), static_cast<uint32_t>(image.Height),
                           formats[format], stream);
}

// The 16-bit format that holds the image in as few channels as it allows; grey pixels stay
// colour when a colour profile describes them.
SampleFormat WideFormat(const WideColorCensus& census, const OptimizeSettings& settings) {
    SampleFormat format;
    format.BitDepth = kDepth16;
    if (settings.KeepRgba) {
        format.ColorType = kColorRgba;
    } else if (census.Grey && settings.ColourTypes != OptimizeColourTypes::ColourOnly) {
        format.ColorType = census.Opaque ? kColorGrey : kColorGreyAlpha;
    } else {
        format.ColorType = census.Opaque ? kColorRgb : kColorRgba;
    }
    return format;
}

// The high byte of every sample, as 32-bit pixel words.
std::vector<uint32_t> HighBytes(const ImageView<const uint16_t>& image) {
    std::vector<uint32_t> words;
    words.reserve(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height));
    for (int32_t y = 0; y < image.Height; ++y) {
        const uint64_t* row = image.Row(y);
        for (int32_t x = 0; x < image.Width; ++x) {
            const uint64_t w = row[x];
            words.push_back(
                static_cast<uint32_t>(w >> 8 & 0xFF) | static_cast<uint32_t>(w >> 24 & 0xFF) << 8 |
                static_cast<uint32_t>(w >> 40 & 0xFF) << 16 | static_cast<uint32_t>(w >> 56) << 24);
        }
    }
    return words;
}

}  // namespace

std::vector<uint8_t> OptimizePng(const ImageView<const uint8_t>& image,
                                 const OptimizeSettings& settings) {
    CheckArguments(image, settings);
    const EffortPlan& plan = PlanForImage(settings.Effort, static_cast<uint64_t>(image.Width),
                                          static_cast<uint64_t>(image.Height));
    return OptimizeInFormats(image, CandidateFormats(image, plan, settings), plan);
}

std::vector<uint8_t> OptimizePng(const ImageView<const uint16_t>& image,
                                 const OptimizeSettings& settings) {
    CheckArguments(image, settings);
    const EffortPlan& plan = PlanForImage(settings.Effort, static_cast<uint64_t>(image.Width),
                                          static_cast<uint64_t>(image.Height));
    const WideColorCensus census = TakeWideColorCensus(image);
    if (census.EightBits && !settings.KeepDepth) {
        // 8 bits hold every sample exactly, and in half the bytes before any reduction.
        const std::vector<uint32_t> words = HighBytes(image);
        const ImageView<const uint8_t> narrow{words.data(), image.Width, image.Width, image.Height};
        return OptimizePng(narrow, settings);
    }
    return OptimizeInFormats(image, {WideFormat(census, settings)}, plan);
}
