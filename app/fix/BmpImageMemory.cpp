#include "app/fix/BmpImageMemory.h"

#include <cstdlib>

namespace {

// The file header, then the info header's size; an OS/2 core header (12 bytes) has 16-bit
// sizes, every later one 32-bit sizes and the bit count at the same place after them.
constexpr size_t kInfoStart = 14;
constexpr uint32_t kCoreHeaderSize = 12;

uint32_t Little16(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

uint32_t Little32(const uint8_t* p) {
    return Little16(p) | Little16(p + 2) << 16;
}

struct Header {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t bitCount = 0;
};

bool ReadHeader(const uint8_t* head, size_t headSize, Header& header) {
    if (headSize < kInfoStart + 16 || head[0] != 'B' || head[1] != 'M') {
        return false;
    }
    const uint8_t* info = head + kInfoStart;
    if (Little32(info) == kCoreHeaderSize) {
        header.width = Little16(info + 4);
        header.height = Little16(info + 6);
        header.bitCount = Little16(info + 10);
    } else {
        // Height is negative for rows stored top-down.
        header.width = static_cast<uint64_t>(std::llabs(static_cast<int32_t>(Little32(info + 4))));
        header.height = static_cast<uint64_t>(std::llabs(static_cast<int32_t>(Little32(info + 8))));
        header.bitCount = Little16(info + 14);
    }
    return header.width > 0 && header.height > 0 && header.bitCount > 0;
}

}  // namespace

ImageMemory BmpImageMemory(const uint8_t* head, size_t headSize, uint64_t fileSize) {
    ImageMemory memory;
    Header header;
    if (!ReadHeader(head, headSize, header)) {
        return memory;
    }
    // Rows of whole 32-bit words, as stored.
    const uint64_t stride =
        SaturatingAdd(SaturatingMul(header.width, header.bitCount), 31) / 32 * 4;
    const uint64_t stored = SaturatingMul(stride, header.height);
    // The reader refuses a file holding less than half of the pixel data it declares.
    if (stored / 2 > fileSize) {
        return memory;
    }
    // Sides of 16 or 31 bits and a sign.
    memory.Width = static_cast<uint32_t>(header.width);
    memory.Height = static_cast<uint32_t>(header.height);
    // A 32-bit file is read straight into the image; any other is read at its own depth and
    // then left as designed.
    memory.Decoding = header.bitCount == 32 ? 0 : stored;
    memory.Encoding = SaturatingAdd(memory.ImageBytes(), 1024);
    return memory;
}
