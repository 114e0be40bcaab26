// A walk over the chunks of a PNG file held whole in memory: each step gives one chunk's frame
// (length, type, data, whether its CRC matches) without copying its data. It reads nothing
// past the buffer and allocates nothing, so it may look at any bytes, damaged ones included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "png/format/ChunkType.h"

struct ChunkFrame {
    size_t Offset = 0;  // of the length field, from the start of the file
    uint32_t Length = 0;
    TChunkType Type{};
    const uint8_t* Data = nullptr;  // Length bytes inside the walked buffer
    bool CrcMatches = false;

    // The whole frame: length, type, data and CRC fields.
    size_t FramedSize() const { return size_t{12} + Length; }
};

// The first chunk starts after the eight signature bytes.
inline constexpr size_t kFirstChunkOffset = 8;

// Reads the frame at `at` and moves `at` past it; false, with `at` unchanged, when the buffer
// ends inside the frame or its length exceeds PNG's limit (PNG standard, section 5.3).
bool NextChunkFrame(const uint8_t* file, size_t size, size_t& at, ChunkFrame& frame);

// Appends one chunk, its length, type, data and CRC, to a file being built; `length` is at most
// kLargestChunkLength.
void AppendChunkFrame(std::vector<uint8_t>& file, const TChunkType& type, const uint8_t* data,
                      size_t length);

// Appends a zlib stream as IDAT chunks, one for each kLargestChunkLength bytes or part of them
// (one empty chunk for an empty stream).
void AppendIdatFrames(std::vector<uint8_t>& file, const std::vector<uint8_t>& stream);
