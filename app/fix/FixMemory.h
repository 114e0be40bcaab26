// The most memory fixing one file takes at any moment, estimated from its size and first
// bytes before its pixels are taken. It adds up what each step states of itself: the file's
// bytes, the format's decoding (ImageMemory.h, from the codec's own statement), the image,
// the edge filter's working set (EdgeFix.h, from the filter's) and the new file being made
// (from the encoder's or the optimiser's), each phase with what is alive beside it. Any thread
// may call it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/fix/FixOptions.h"
#include "app/fix/ImageFormats.h"

uint64_t EstimateFixMemory(const ImageFormat& format, const uint8_t* head, size_t headSize,
                           uint64_t fileSize, const FixOptions& options);
