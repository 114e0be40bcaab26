// The libdeflate level of a large image's final stream. libdeflate's near-optimal levels (10
// and up) cost four to five times level 9 on large images with wide flat areas and few
// colours, where they gain little or even lose; on photographic and painted images they cost
// well under twice as much and save 5-13%. A few slices of a large image's filtered data,
// compressed both ways, tell the two kinds apart for a small part of the cost; for a smaller
// image, which slices would nearly cover, the ranking's stream does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "png/optimize/ScratchBuffer.h"

struct FinalLevels {
    int Thorough = 0;  // the level a plan wants
    int Quick = 0;     // the level for images where Thorough does not pay
    // Data of at most this many bytes is judged by its ranking stream, larger data by slices.
    size_t SlicesAbove = 0;
};

// Thorough must save at least 1/kThoroughLeastSavingShare of the bytes it compresses: its
// extra time grows with its input, not its output.
inline constexpr size_t kThoroughLeastSavingShare = 400;

// Thorough saves a few per cent of the stream, so on data that the ranking compressed to
// under 1/kThoroughLeastStreamShare of its size it saves under 1/400 of the data.
inline constexpr size_t kThoroughLeastStreamShare = 12;

// Quick when the data is larger than SlicesAbove and the Thorough level saves too little on
// slices of it, or when it is not and rankedStream (the ranking level's stream for the whole
// data, estimated when ranked on some rows; 0 when nothing was ranked) is too short; Thorough
// otherwise. scratch is working memory for the compressor. Depends only on the data: every
// run and machine chooses alike.
int ChooseFinalLevel(const uint8_t* data, size_t size, size_t rankedStream,
                     const FinalLevels& levels, ScratchBuffer& scratch);
int ChooseFinalLevel(const uint8_t* data, size_t size, size_t rankedStream,
                     const FinalLevels& levels, std::vector<uint8_t>& scratch);
