// A genetic search over the filter type of every row, for small images. The heuristics each
// guess a row's best type from that row alone, while deflate's cost of a row depends on the
// rows before it; trials of whole images scored by a real compressor find mixes that no
// heuristic picks. Evolving per-row filter vectors this way, seeded by heuristic choices, is
// the idea of pngwolf (Bjoern Hoehrmann); the population, operators and budget here are ours,
// measured on sprite sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "png/optimize/ScanlinePacking.h"

struct FilterEvolution {
    int Level = 6;          // libdeflate level that scores a trial
    int Population = 16;    // row type vectors kept
    int Evaluations = 400;  // most trials, seeds included
    int Patience = 150;     // trials without a new best before the search stops
};

// The per-row filter types (0-4) of filtered data as FilterScanlines writes it.
std::vector<uint8_t> RowFilterTypes(const std::vector<uint8_t>& filtered, size_t rowBytes);

// Writes into out the filtered data of the row types that compress smallest at the search's
// level among those tried. seeds are row type vectors of lines.Height entries (at least one);
// the result is never larger at that level than the best seed, and of the first seed among
// equals. The search's random choices come from a fixed seed: the same input gives the same
// output on every run and machine.
void EvolveRowFilters(const Scanlines& lines, size_t stride,
                      const std::vector<std::vector<uint8_t>>& seeds,
                      const FilterEvolution& evolution, std::vector<uint8_t>& out);
