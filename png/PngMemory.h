// What the PNG codec takes in memory for one file, stated from the file's first bytes and its
// size before any of it is read, so that a batch can add it up with what the other steps of a
// fix take (wuffs states a decoder's work buffer the same way). Sizes saturate at UINT64_MAX
// (CheckedSize.h). Any thread may call these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "png/format/PngFormat.h"

class TInflateEngine;

struct PngHeaderClaim {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint8_t BitDepth = 0;
    uint8_t ColorType = 0;
    bool Interlaced = false;
};

// The signature and IHDR, then the end of IHDR's fields.
inline constexpr size_t kPngHeaderClaimBytes = 29;

// The header at the start of head, when the reader would take pixel memory for it: the
// signature and IHDR first, sides of 1 to kLargestPngSide, and no more image data than the rest
// of the file could inflate to (kLargestInflateRatio). False for any other: the reader refuses
// such a file, or leaves it, before taking any pixel memory.
bool ReadPngHeaderClaim(const uint8_t* head, size_t headSize, uint64_t fileSize,
                        PngHeaderClaim& claim);

// The inflated image data the header asks for: every scanline with its filter byte, in every
// pass when interlaced.
uint64_t PngImageDataBytes(const PngHeaderClaim& claim);

// What reading the file takes beside its bytes. Held is the image object's pixels, held from the
// header on: rows of 24 bits padded to four bytes (bit depths of 16 are kept at 8) and an
// alpha plane. With an engine that inflates the image data in one piece, Gathered is that data
// gathered from the IDAT chunks and Inflated the data inflated: both gone once the rows are
// read.
struct PngDecodeMemory {
    uint64_t Held = 0;
    uint64_t Gathered = 0;
    uint64_t Inflated = 0;
};
PngDecodeMemory PngDecodeMemoryFor(const PngHeaderClaim& claim, uint64_t fileSize,
                                   const TInflateEngine* engine);

// What writing a width x height picture as 8-bit RGBA takes beside the picture: a new image
// object, its filtered scanlines and, with an engine, the engine's output and the new file
// (each bounded by the scanlines); zlib's stream compresses into the new file row by row.
uint64_t PngEncodeMemory(uint64_t width, uint64_t height, bool withEngine);
