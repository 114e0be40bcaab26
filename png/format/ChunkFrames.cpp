/*
 * Splits a PNG buffer into chunk frames and builds such frames again. The reader keeps its place
 * in an offset held by the caller, which moves on by one whole frame per success. The writer cuts
 * a zlib stream into pieces and appends each as a framed IDAT chunk.
 */
#include "png/format/ChunkFrames.h"

#include <algorithm>
#include <cstring>

#include "png/format/ByteOrder.h"
#include "png/format/Crc32.h"
#include "png/format/PngFormat.h"

bool NextChunkFrame(const uint8_t* file, size_t size, size_t& at, ChunkFrame& frame) {
    // Testing at > size first keeps size - at from wrapping. An empty chunk takes 12 bytes, so
    // offset 8 in a 20-byte file still passes.
    if (at > size || size - at < 12) {
        return false;
    }
    const uint32_t length = ReadBigEndian32(file + at);
    // The comparison is on what is left, so nothing here can overflow.
    if (length > kLargestChunkLength || size - at - 12 < length) {
        return false;
    }
    frame.Offset = at;
    frame.Length = length;
    std::memcpy(frame.Type.data(), file + at + 4, 4);
    frame.Data = file + at + 8;
    const uint32_t stored = ReadBigEndian32(file + at + 8 + length);
    // A wrong CRC does not fail the call; it is only reported here.
    frame.CrcMatches = stored == ChunkCrc(frame.Type.data(), frame.Data, length);
    at += frame.FramedSize();
    return true;
}

// data must not point into file, because the insertions may move its storage.
void AppendChunkFrame(std::vector<uint8_t>& file, const TChunkType& type, const uint8_t* data,
                      size_t length) {
    uint8_t field[4];
    WriteBigEndian32(field, static_cast<uint32_t>(length));
    file.insert(file.end(), field, field + 4);
    file.insert(file.end(), type.begin(), type.end());
    file.insert(file.end(), data, data + length);
    WriteBigEndian32(field, ChunkCrc(type.data(), data, static_cast<int64_t>(length)));
    file.insert(file.end(), field, field + 4);
}

void AppendIdatFrames(std::vector<uint8_t>& file, const std::vector<uint8_t>& stream) {
    size_t at = 0;
    do {
        const size_t piece = std::min(size_t{kLargestChunkLength}, stream.size() - at);
        AppendChunkFrame(file, kChunkIDAT, stream.data() + at, piece);
        at += piece;
    } while (at < stream.size());
}
