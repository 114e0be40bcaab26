// The zlib streams (RFC 1950) of the optimiser: libdeflate at its levels 1-12, and the
// thorough search after zopfli's plan (ThoroughDeflate.h), many times slower and a few per
// cent smaller.
//
// libdeflate's compressors may not be shared between threads and cost more to make than a
// small sprite costs to compress, so each thread keeps one per level until it ends. The
// thorough search keeps no state between calls. Both give the same bytes for the same input
// every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "png/optimize/ScratchBuffer.h"

inline constexpr int kLowestLibdeflateLevel = 1;
inline constexpr int kHighestLibdeflateLevel = 12;

// Compresses into out and returns the stream's size: the stream is out's first bytes. out
// grows to libdeflate's bound for the input when it is smaller and is otherwise left as large
// as it is, so that many calls can share one buffer. Throws EPngOptimizeError when no
// compressor can be made.
size_t CompressWithLibdeflate(const uint8_t* data, size_t size, int level, ScratchBuffer& out);
// The same into a vector whose growth zeroes the new bytes.
size_t CompressWithLibdeflate(const uint8_t* data, size_t size, int level,
                              std::vector<uint8_t>& out);

// How the thorough search searches: its rounds of refining prices (fewer are quicker and
// rarely much larger), and whether it splits the stream into blocks with codes of their own.
struct ThoroughSearch {
    int Iterations = 15;
    bool SplitBlocks = true;
};

// Replaces out with the thorough search's stream.
void CompressThoroughly(const uint8_t* data, size_t size, ThoroughSearch search,
                        std::vector<uint8_t>& out);
