#include "png/format/ChunkFrames.h"

#include <cstring>

#include "png/format/ByteOrder.h"
#include "png/format/Crc32.h"

namespace {

constexpr uint32_t kLargestChunkLength = 0x7FFFFFFFu;

}  // namespace

bool NextChunkFrame(const uint8_t* file, size_t size, size_t& at, ChunkFrame& frame) {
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
    frame.CrcMatches = stored == ChunkCrc(frame.Type.data(), frame.Data, length);
    at += frame.FramedSize();
    return true;
}
