#include "app/fix/PngImageMemory.h"

#include <cstring>

#include "png/DeflateEngine.h"
#include "png/InflateEngine.h"
#include "png/optimize/EffortPlans.h"
#include "png/optimize/ThoroughDeflate.h"

namespace {

// The signature, then IHDR's length and type, width, height, bit depth and colour type.
constexpr size_t kHeaderEnd = 26;
// The reader refuses an image whose scanlines could not come out of the rest of the file even
// at deflate's largest expansion, before taking any pixel memory.
constexpr uint64_t kLargestExpansion = 1032;
// The optimising encoder's working set, in 8-bit RGBA scanlines of the image.
constexpr uint64_t kOptimizerImages = 7;

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint64_t Channels(uint8_t colourType) {
    switch (colourType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;  // grey, palette
    }
}

struct Header {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t depth = 0;
    uint8_t colourType = 0;
};

bool ReadHeader(const uint8_t* head, size_t headSize, Header& header) {
    static const uint8_t kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                       0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (headSize < kHeaderEnd || std::memcmp(head, kStart, sizeof kStart) != 0) {
        return false;
    }
    header.width = BigEndian32(head + 16);
    header.height = BigEndian32(head + 20);
    header.depth = head[24];
    header.colourType = head[25];
    return header.width > 0 && header.height > 0 && header.depth > 0;
}

// Rows of filter byte and samples, as the image data inflates to (interlacing adds a little
// per pass, well inside the rounding of the other terms).
uint64_t ScanlineBytes(uint64_t width, uint64_t height, uint64_t bitsPerPixel) {
    const uint64_t rowBits = SaturatingMul(width, bitsPerPixel);
    return SaturatingMul(height, SaturatingAdd(1, SaturatingAdd(rowBits, 7) / 8));
}

// The PNG object keeps 24-bit rows, each padded to four bytes, and an alpha plane.
uint64_t ObjectPixels(uint64_t width, uint64_t height) {
    const uint64_t stride = SaturatingAdd(SaturatingMul(width, 3), 3) & ~uint64_t{3};
    return SaturatingAdd(SaturatingMul(stride, height), SaturatingMul(width, height));
}

}  // namespace

ImageMemory PngImageMemory(const uint8_t* head, size_t headSize, uint64_t fileSize,
                           const ImageCodecOptions& options) {
    ImageMemory memory;
    Header header;
    if (!ReadHeader(head, headSize, header)) {
        return memory;
    }
    const uint64_t inflated =
        ScanlineBytes(header.width, header.height, Channels(header.colourType) * header.depth);
    if (inflated > SaturatingMul(fileSize, kLargestExpansion)) {
        return memory;
    }
    memory.Pixels = SaturatingMul(header.width, header.height);
    const uint64_t object = ObjectPixels(header.width, header.height);
    // Inflated in one piece only below the engine's limit; zlib's stream holds a row or two.
    const TInflateEngine* inflate = options.PngDecode.Inflate;
    const uint64_t whole = inflate && inflated <= inflate->MaxInflatedSize() ? inflated : 0;
    memory.Decoding = SaturatingAdd(whole, object);
    // Writing: a new object, the filtered 8-bit RGBA scanlines, and the compressed stream
    // (bounded by the scanlines) twice, in the engine's output and in the new file; zlib's
    // stream compresses row by row into the new file.
    const uint64_t filtered = ScanlineBytes(header.width, header.height, 32);
    const uint64_t compressed = options.PngEncode.Deflate ? SaturatingMul(filtered, 2) : filtered;
    memory.Encoding = SaturatingAdd(object, SaturatingAdd(filtered, compressed));
    // The optimising encoder keeps its best few trials, each its filtered scanlines and its
    // stream, beside the packed rows of the format in hand and a compressor's output: a few
    // times the 32-bit image at most (png/optimize/OptimizePng.h).
    if (options.PngEncode.Optimize != 0) {
        memory.Encoding = SaturatingMul(filtered, kOptimizerImages);
        // Images small enough for the thorough search also take its tables and parses.
        if (filtered <= LargestThoroughInput(options.PngEncode.Optimize)) {
            memory.Encoding = SaturatingAdd(memory.Encoding, ThoroughDeflateMemory(filtered));
        }
    }
    return memory;
}
