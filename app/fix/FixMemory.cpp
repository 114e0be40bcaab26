#include "app/fix/FixMemory.h"

#include <algorithm>

namespace {

// Row buffers, the compressor's state and the allocator's rounding: small beside a picture,
// but many small files are in hand at once.
constexpr uint64_t kPerFile = uint64_t{1} << 20;

// Beside the image while the filter runs: the copy that tells changed pixels, and the mip
// mode's pyramid (levels 3 and up, about a third of a byte per pixel) with its four-row
// strips of level 2.
uint64_t EdgeFixMemory(uint64_t pixels, const FixOptions& options) {
    uint64_t memory = options.CountChanges ? SaturatingMul(pixels, 4) : 0;
    if (options.Edges == EdgeMode::Mip) {
        memory = SaturatingAdd(memory, pixels / 2);
    }
    return memory;
}

}  // namespace

uint64_t EstimateFixMemory(const ImageFormat& format, const uint8_t* head, size_t headSize,
                           uint64_t fileSize, const FixOptions& options) {
    const ImageMemory memory = format.Memory(head, headSize, fileSize, options.Codec);
    const uint64_t image = SaturatingMul(memory.Pixels, 4);
    const uint64_t decoding = SaturatingAdd(fileSize, SaturatingAdd(memory.Decoding, image));
    const uint64_t filtering = SaturatingAdd(image, EdgeFixMemory(memory.Pixels, options));
    const uint64_t encoding = SaturatingAdd(image, memory.Encoding);
    return SaturatingAdd(kPerFile, std::max({decoding, filtering, encoding}));
}
