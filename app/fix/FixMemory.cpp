#include "app/fix/FixMemory.h"

#include <algorithm>

#include "app/fix/EdgeFix.h"
#include "app/fix/FreedMemoryRelease.h"

namespace {

// Row buffers, the compressor's state and the allocator's rounding: small beside a picture,
// but many small files are in hand at once.
constexpr uint64_t kPerFile = uint64_t{1} << 20;

}  // namespace

uint64_t EstimateFixMemory(const ImageFormat& format, const uint8_t* head, size_t headSize,
                           uint64_t fileSize, const FixOptions& options) {
    const ImageMemory memory = format.Memory(head, headSize, fileSize, options.Codec);
    const uint64_t image = memory.ImageBytes();
    const uint64_t decoding =
        SaturatingAdd(memory.Kept, SaturatingAdd(fileSize, SaturatingAdd(memory.Decoding, image)));
    // The run keeps freed blocks for reuse (app/cli/main.cpp), and what decoding freed may not
    // fit what the later steps ask for: the file's bytes and what passed through the decoder
    // are counted beside them. Before the optimiser of a large picture they are given back
    // (FreedMemoryRelease.h); the heap's pages are given back only where whole pages are free,
    // so the filter, which follows the first giving back, still counts them.
    const uint64_t kept =
        SaturatingAdd(memory.Kept, SaturatingAdd(fileSize, memory.DecodingPassing));
    const uint64_t filtering = SaturatingAdd(
        kept, SaturatingAdd(
                  image, EdgeFixMemory(memory.Width, memory.Height, options, memory.SampleBytes)));
    const uint64_t keptForEncoding =
        GivesFreedMemoryBack(memory.Width, memory.Height, options) ? memory.Kept : kept;
    const uint64_t encoding = SaturatingAdd(keptForEncoding, SaturatingAdd(image, memory.Encoding));
    return SaturatingAdd(kPerFile, std::max({decoding, filtering, encoding}));
}
