#include "png/optimize/EffortPlans.h"

#include <array>

namespace {

using enum FilterStrategy;

// From effort 2 up, every filter type on every row is a candidate beside the per-row
// heuristics: on tile sheets and strips one type on all rows (mostly None) beats every
// heuristic's mix, and ranking the five costs little beside the final stream (on samples of
// three sprite sets at effort 2: 0.1-0.4% fewer bytes for about a sixth more time).
//
// Effort 2 writes at libdeflate 11, the level oxipng writes by default: on pingus and SuperTux
// it saved 0.8-1.0% against level 10 for a fifth to two fifths more time. On Hedgewars' maps
// (4096 x 2048, mostly transparent, compressed to 3% of their filtered data) level 11 costs
// four times level 9, so past 4 MiB of filtered data that compresses to under a twelfth of
// it slices weigh level 10 against 9 as before. Bigrams and a palette by luminance cost a ranking
// pass each and saved 0.3% more on SuperTux, where level 11's parse favours bigram mixes.

const std::array<EffortPlan, 4> kPlans = {{
    {
        .ByteStrategies = {MinSum},
        .IndexStrategies = {None},
        .PaletteOrders = {PaletteOrder::MostUsedFirst},
        .CompareFormats = false,
        .RankLevel = 6,
        .FinalLevel = 6,
    },
    {
        .ByteStrategies = {None, Sub, Up, Average, Paeth, MinSum, Entropy, Bigrams},
        .IndexStrategies = {None, Sub, Up, Average, Paeth, MinSum, Bigrams},
        .PaletteOrders = {PaletteOrder::MostUsedFirst, PaletteOrder::ByLuminance},
        .CompareFormats = true,
        // Icons of 16 colours or fewer are often smaller as grey with alpha or RGBA than as a
        // palette with its chunks (below, at effort 4): at this effort too, for no time to
        // speak of, and 52 fewer of Hedgewars' files larger than stored.
        .ChannelsBesidePackedUpTo = 64 * 1024,
        .RankLevel = 6,
        .RankWholeUpTo = 1 << 20,
        .FinalLevel = 11,
        .QuickFinalLevel = 9,
        .FinalLevelSlicesAbove = 1 << 20,
        .LargeFinalLevel = 10,
        .LargeFinalLevelAbove = 4 << 20,
        .LargeFinalLevelStreamShare = 12,
    },
    {
        .ByteStrategies = {None, Sub, Up, Average, Paeth, MinSum, Entropy, Bigrams},
        .IndexStrategies = {None, Sub, Up, Average, Paeth, MinSum, Entropy},
        .PaletteOrders = {PaletteOrder::MostUsedFirst, PaletteOrder::ByLuminance},
        .CompareFormats = true,
        .ChannelsBesidePackedUpTo = 64 * 1024,
        .RankLevel = 6,
        .FinalLevel = 12,
        // On small images level 6 often ranks first a candidate that level 12 writes larger
        // than the next; both at level 12 cost little there (on three sprite sets 1-9% more
        // time, and 1-20 fewer files larger than stored).
        .FinalCandidates = 2,
        .SingleFinalCandidateAbove = 128 * 1024,
    },
    {
        .ByteStrategies = {None, Sub, Up, Average, Paeth, MinSum, Entropy, Bigrams, Brute,
                           Incremental},
        // Brute on palettes and packed grey saved 22 bytes on pingus for 4% of the
        // effort's time.
        .IndexStrategies = {None, Sub, Up, Average, Paeth, MinSum, Entropy, Bigrams},
        .PaletteOrders = {PaletteOrder::MostUsedFirst, PaletteOrder::FirstSeen,
                          PaletteOrder::ByLuminance},
        .CompareFormats = true,
        // Icons of 16 colours or fewer and a few hundred bytes (pingus' 48 x 48 demo buttons
        // and 12 x 12 radio buttons) are smaller as grey with alpha than as a palette with
        // its chunks: 40-50 bytes each, 0.01% of pingus, for no time to speak of.
        .ChannelsBesidePackedUpTo = 64 * 1024,
        .RankLevel = 6,
        .FinalLevel = 12,
        // The second candidate at level 12 beat the first's thorough stream on no pingus image
        // above 64 KiB, and cost 5% of the effort's time there.
        .FinalCandidates = 2,
        .SingleFinalCandidateAbove = 64 * 1024,
        .ThoroughCandidates = 1,
        // Small inputs gain a byte in a thousand from blocks, for a third more time. Thirty rounds
        // up to 4 MiB of filtered data: five never reach the shake out of a local minimum, and
        // large sheets gained the most from more (a 1.2 MB font sheet 2.5%); forty-five saved
        // 0.08% more on pingus for a quarter more time. Photographic backgrounds of 4-8 MiB
        // still fall 1-2% a round at round 10 (SuperTux's ice caves); twenty rounds there took
        // 0.46% off those for 1.7 times the time of ten, thirty 0.09% more for 1.4 times
        // twenty's. Past 8 MiB libdeflate's stream is kept, but for the largest maps below.
        .ThoroughTiers = {{16 * 1024, {.Iterations = 30, .SplitBlocks = false}},
                          {128 * 1024, {.Iterations = 30}},
                          {512 * 1024, {.Iterations = 30}},
                          {4096 * 1024, {.Iterations = 30}},
                          {8192 * 1024, {.Iterations = 20}}},
        // Incremental found the filters of ECT's --allfilters on sheets of 100-500 KiB of
        // filtered data (credits, exits): 0.05% on pingus and SuperTux for a sixth and an eighth
        // more time. It never won on palettes or packed grey there, nor on the few larger
        // images, where it cost the most. Up to 256 KiB it kept half the gain on pingus for 5%
        // less time, but lost Hedgewars 0.04% (splashes and sheets of 256-512 KiB).
        .IncrementalUpTo = 512 * 1024,
        // Sprites and icons of up to 16 KiB of filtered data hold few rows, where a genetic
        // search of 400 trials at libdeflate 6 finds mixes of filters that no heuristic picks:
        // half of its gain up to 64 KiB for a tenth of the time (the thorough search runs
        // twice on the images it changes).
        .EvolveUpTo = 16 * 1024,
        .Evolution = {.Level = 6, .Population = 16, .Evaluations = 400, .Patience = 150},
        // Hedgewars' 4096 x 2048 maps (32 MiB of RGBA, compressed to 1-7% of it): three rounds
        // saved 1-4% against libdeflate 12 for 4-9 s each; on photographic data past 8 MiB
        // they lost to it.
        .HugeThoroughFrom = 30 * 1024 * 1024,
        .HugeThoroughUpTo = 64 * 1024 * 1024,
        .HugeThoroughStreamShare = 12,
        .HugeThorough = {.Iterations = 3},
    },
}};

// Effort 1 on images of at most kSmallImagePixels: a palette beside the channels, and None and
// Entropy beside MinSum, ranked at the final level so that the best stream is kept as it is.
// Sprites and icons are most of a set's files and little of its time: on three sprite sets
// this cost 0-14% more time and left 13-29% fewer files larger than stored; up to 256 x 256
// pixels it cost 45% more on one set for a few files more.
constexpr uint64_t kSmallImagePixels = 128 * 128;
const EffortPlan kSmallImageQuickPlan = {
    .ByteStrategies = {MinSum, None, Entropy},
    .IndexStrategies = {None, MinSum},
    .PaletteOrders = {PaletteOrder::MostUsedFirst},
    .CompareFormats = true,
    .RankLevel = 6,
    .FinalLevel = 6,
};

}  // namespace

// The index is not checked, so effort must already be known to lie in 1-4.
const EffortPlan& PlanForEffort(int effort) {
    return kPlans[static_cast<size_t>(effort - 1)];
}

const EffortPlan& PlanForImage(int effort, uint64_t width, uint64_t height) {
    if (effort == 1 && width * height <= kSmallImagePixels) {
        return kSmallImageQuickPlan;
    }
    return PlanForEffort(effort);
}

size_t LargestThoroughInput(int effort) {
    if (effort < 1 || effort > static_cast<int>(kPlans.size()))
        return 0;
    const EffortPlan& plan = PlanForEffort(effort);
    // The last tier is the largest because they ascend: effort 4 gives 2097152, the others 0.
    return plan.ThoroughTiers.empty() ? 0 : plan.ThoroughTiers.back().UpTo;
}
