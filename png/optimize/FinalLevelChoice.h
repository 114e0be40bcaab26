// The libdeflate level of a large image's final stream. libdeflate's near-optimal levels (10
// and up) cost four to five times level 9 on large images with wide flat areas and few
// colours, where they gain little or even lose; on photographic and painted images they cost
// well under twice as much and save 5-13%. A few slices of the filtered data, compressed both
// ways, tell the two kinds apart for a small part of the cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct FinalLevels {
    int Thorough = 0;  // the level a plan wants
    int Quick = 0;     // the level for images where Thorough does not pay
    // Images with at most this many bytes of filtered data always get Thorough.
    size_t AlwaysThoroughUpTo = 0;
};

// Thorough, unless the data is larger than AlwaysThoroughUpTo and the Thorough level saves
// too little on slices of it. scratch is
// working memory for the compressor. Depends only on the data: every run and machine
// chooses alike.
int ChooseFinalLevel(const uint8_t* data, size_t size, const FinalLevels& levels,
                     std::vector<uint8_t>& scratch);

// Thorough must save at least 1/kThoroughLeastSavingShare of the bytes it compresses: its
// extra time grows with its input, not its output.
inline constexpr size_t kThoroughLeastSavingShare = 400;
