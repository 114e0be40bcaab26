// What each effort of the optimiser tries. Candidates are the sample formats the pixels allow
// with each filter strategy of the plan; when there is more than one, each is compressed at
// the ranking level and the best go on to the final compression.
#pragma once

#include <cstddef>
#include <vector>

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
    int RankLevel = 0;   // libdeflate level that ranks the candidates
    int FinalLevel = 0;  // libdeflate level of the streams of the best candidates
    int FinalCandidates = 1;
    // The best candidates compressed once more by zopfli; the smallest stream of all is kept.
    int ZopfliCandidates = 0;
    int ZopfliIterations = 0;
    // zopfli's time grows with its input far more steeply than libdeflate's; past this many
    // bytes of filtered image data the libdeflate stream is kept.
    size_t ZopfliLargestInput = 0;
};

// effort must be 1-4.
const EffortPlan& PlanForEffort(int effort);
