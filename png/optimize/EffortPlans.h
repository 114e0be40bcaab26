// What each effort of the optimiser tries. Candidates are the sample formats the pixels allow
// with each filter strategy of the plan; when there is more than one, each is compressed at
// the ranking level and the best go on to the final compression.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "png/optimize/DeflateStreams.h"
#include "png/optimize/FilterEvolution.h"
#include "png/optimize/FilterStrategies.h"
#include "png/optimize/PaletteLayout.h"

struct EffortPlan {
    // For formats of whole bytes per pixel (grey, grey with alpha, RGB, RGBA at 8 bits).
    std::vector<FilterStrategy> ByteStrategies;
    // For palettes and grey below 8 bits, whose bytes hold indexes or packed samples.
    std::vector<FilterStrategy> IndexStrategies;
    std::vector<PaletteOrder> PaletteOrders;
    // False: a palette is used whenever the colours fit one, without comparing it with the
    // unreduced samples.
    bool CompareFormats = false;
    // With CompareFormats, images of 16 colours or fewer whose channels take at most this many
    // bytes of filtered data try the channels beside the palette too (0: never).
    uint64_t ChannelsBesidePackedUpTo = 0;
    int RankLevel = 0;  // libdeflate level that ranks the candidates
    // Candidates with more bytes of filtered data are ranked on bands of rows (RowSample.h);
    // the default ranks every candidate whole.
    size_t RankWholeUpTo = SIZE_MAX;
    int FinalLevel = 0;  // libdeflate level of the streams of the best candidates
    // A quicker level for images where FinalLevel does not pay (0: none), and the bytes of
    // filtered data past which slices of a candidate decide (FinalLevelChoice.h).
    int QuickFinalLevel = 0;
    size_t FinalLevelSlicesAbove = 0;
    // The level the slices weigh against QuickFinalLevel (0: FinalLevel) for candidates of more
    // than LargeFinalLevelAbove bytes of filtered data that the ranking compressed to under
    // 1/LargeFinalLevelStreamShare of them: there FinalLevel costs the most for the least.
    int LargeFinalLevel = 0;
    size_t LargeFinalLevelAbove = SIZE_MAX;
    size_t LargeFinalLevelStreamShare = 1;
    int FinalCandidates = 1;
    // Images with more bytes of filtered data in some format (0: none) take only the best
    // candidate to the final level: there it costs the most and changes the least.
    size_t SingleFinalCandidateAbove = 0;
    // The best candidates compressed by the thorough search (ThoroughDeflate.h) instead of at
    // the final level.
    int ThoroughCandidates = 0;
    // The thorough search's time grows with its input more steeply than libdeflate's: it runs on
    // filtered data of at most UpTo bytes with the search of the first tier that holds it,
    // and past the last tier the libdeflate stream is kept.
    struct ThoroughTier {
        size_t UpTo = 0;
        ThoroughSearch Search;
    };
    std::vector<ThoroughTier> ThoroughTiers{};
    // The Incremental strategy, the slowest, is tried only on formats of at most this many
    // bytes of filtered data.
    size_t IncrementalUpTo = 0;
    // The best candidate's rows get a genetic search over their filter types (FilterEvolution.h)
    // when its filtered data is at most this many bytes (0: never).
    size_t EvolveUpTo = 0;
    FilterEvolution Evolution{};
    // Past the tiers, filtered data of HugeThoroughFrom to HugeThoroughUpTo bytes that the
    // ranking compressed to under 1/HugeThoroughStreamShare of it takes HugeThorough. The search
    // then fits in what the ranking of so large a picture holds (OptimizeMemory.cpp): the trial
    // in hand and the compressor's output, each larger than the search's tables and its stream.
    size_t HugeThoroughFrom = SIZE_MAX;
    size_t HugeThoroughUpTo = 0;
    size_t HugeThoroughStreamShare = 1;
    ThoroughSearch HugeThorough{};
};

// effort must be 1-4.
const EffortPlan& PlanForEffort(int effort);

// The plan for an image of width x height pixels: PlanForEffort's, except that effort 1 compares
// a few candidates on small images, where they cost little beside the files' handling.
const EffortPlan& PlanForImage(int effort, uint64_t width, uint64_t height);

// The most filtered data the effort's plan gives the thorough search (0: none, and for an
// effort out of range).
size_t LargestThoroughInput(int effort);
