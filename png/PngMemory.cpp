/*
 * Estimates the memory an image needs for decoding or encoding from its dimensions and format,
 * without touching pixel data. A claim is read from the file's first bytes, and the decode
 * estimate is computed from it. Sums and products saturate, so an overflow shows as a huge need
 * and not as a small one.
 */
#include "png/PngMemory.h"

#include <cstring>

#include "core/CheckedSize.h"
#include "png/InflateEngine.h"
#include "png/TChunkIDAT.h"
#include "png/TChunkIHDR.h"
#include "png/format/Adam7.h"
#include "png/format/ByteOrder.h"

namespace {

// The PNG signature, then the IHDR chunk's length of 13 and its type; the header fields therefore
// start at byte 16.
constexpr uint8_t kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                0,    0,   0,   13,  'I',  'H',  'D',  'R'};

// Each row has one filter byte ahead of its pixels.
uint64_t Scanlines(uint32_t width, uint32_t height, const PngHeaderClaim& claim) {
    const int64_t rowBytes = TChunkIDAT::BytesForPixels(width, claim.ColorType, claim.BitDepth);
    return SaturatingMul(height, SaturatingAdd(static_cast<uint64_t>(rowBytes), 1));
}

// The DIB rows of 24 bits padded to four bytes, and an alpha plane of a byte per pixel.
uint64_t ObjectPixels(uint64_t width, uint64_t height) {
    // A width of 5 needs 15 bytes: 15 + 3 = 18, rounded down to a stride of 16.
    const uint64_t stride = SaturatingAdd(SaturatingMul(width, 3), 3) & ~uint64_t{3};
    return SaturatingAdd(SaturatingMul(stride, height), SaturatingMul(width, height));
}

}  // namespace

bool ReadPngHeaderClaim(const uint8_t* head, size_t headSize, uint64_t fileSize,
                        PngHeaderClaim& claim) {
    // The size is checked first, so the fixed offsets below stay inside head.
    if (headSize < kPngHeaderClaimBytes || std::memcmp(head, kStart, sizeof kStart) != 0) {
        return false;
    }
    claim.Width = ReadBigEndian32(head + 16);
    claim.Height = ReadBigEndian32(head + 20);
    claim.BitDepth = head[24];
    claim.ColorType = head[25];
    claim.Interlaced = head[28] == 1;
    if (claim.Width == 0 || claim.Height == 0 || claim.Width > kLargestPngSide ||
        claim.Height > kLargestPngSide || claim.BitDepth == 0 || claim.BitDepth > kDepth16) {
        return false;
    }
    // Deflate can expand data only by a limited ratio, so a file too small for the image data its
    // header claims is refused. The claim is already filled in by then.
    return PngImageDataBytes(claim) <= SaturatingMul(fileSize, kLargestInflateRatio);
}

uint64_t PngImageDataBytes(const PngHeaderClaim& claim) {
    if (!claim.Interlaced) {
        return Scanlines(claim.Width, claim.Height, claim);
    }
    uint64_t total = 0;
    for (const TAdam7Pass& pass : kAdam7Passes) {
        const uint32_t width = Adam7PassWidth(pass, claim.Width);
        // A pass without columns has no filter bytes either; an image one pixel wide has nothing
        // in the second pass, which starts at column 4.
        if (width > 0) {
            total =
                SaturatingAdd(total, Scanlines(width, Adam7PassHeight(pass, claim.Height), claim));
        }
    }
    return total;
}

PngDecodeMemory PngDecodeMemoryFor(const PngHeaderClaim& claim, uint64_t fileSize,
                                   const TInflateEngine* engine) {
    PngDecodeMemory memory;
    memory.Held = ObjectPixels(claim.Width, claim.Height);
    // The engine takes only image data it may hold twice; larger data goes through zlib's
    // stream, which holds a row or two. The gathered IDAT data is at most the file.
    const uint64_t inflated = PngImageDataBytes(claim);
    if (engine && inflated <= engine->MaxInflatedSize()) {
        memory.Gathered = fileSize;
        memory.Inflated = inflated;
    }
    return memory;
}

// Counts four bytes per pixel plus a filter byte per row. For 100 by 10 with an engine: 4010
// filtered, 8020 compressed and 4000 for the object's pixels, 16030 in all.
uint64_t PngEncodeMemory(uint64_t width, uint64_t height, bool withEngine) {
    const uint64_t filtered = SaturatingMul(height, SaturatingAdd(SaturatingMul(width, 4), 1));
    const uint64_t compressed = withEngine ? SaturatingMul(filtered, 2) : filtered;
    return SaturatingAdd(ObjectPixels(width, height), SaturatingAdd(filtered, compressed));
}
