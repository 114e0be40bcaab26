// The ancillary chunks of a PNG file that a rewrite of its pixels can carry over, with what
// they depend on: the source's colour type, bit depth and palette. Collected from the file's
// bytes before the codec reads them, so that every chunk is seen exactly as stored (the codec's
// own object rebuilds some payloads and skips others). A collection is plain data: it may be
// moved between threads and read by several at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "png/format/ChunkType.h"

// Where a chunk stands among the critical chunks (PNG standard, section 5.6): a writer keeps
// each chunk in its group.
enum class ChunkPlace : uint8_t {
    BeforePalette,    // after IHDR, before PLTE (before IDAT when there is no PLTE)
    BeforeImageData,  // after PLTE, before the first IDAT
    AfterImageData,   // after the last IDAT, before IEND
};

struct SourceChunk {
    TChunkType Type{};
    std::vector<uint8_t> Data;  // the payload, byte for byte
    ChunkPlace Place = ChunkPlace::BeforePalette;
};

// The colour type, depth and palette of a PNG file: what the pixel-layout chunks (bKGD, sBIT,
// hIST) are written in terms of.
struct ImageLayout {
    uint8_t ColorType = 0;
    uint8_t BitDepth = 0;
    std::vector<std::array<uint8_t, 3>> Palette;  // PLTE's entries, red, green, blue

    bool operator==(const ImageLayout&) const = default;
};

struct SourceChunks {
    ImageLayout Layout;
    std::vector<SourceChunk> Chunks;  // in file order
    // Types of ancillary chunks that could not be carried at all (a CRC that does not match),
    // in file order.
    std::vector<TChunkType> Unreadable;
};

// The ancillary chunks of the file up to IEND, tRNS excepted (the pixels' alpha holds what it
// says), each with its place; the layout from IHDR and PLTE. A file whose chunks cannot be
// walked gives what came before the damage.
SourceChunks CollectSourceChunks(const uint8_t* file, size_t size);
