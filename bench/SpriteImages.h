// Generated inputs for the benchmarks: square sprites with opaque shapes on a transparent
// ground, anti-aliased edges and noisy colour, the kind of picture the tool is run over. The
// same size and seed always give the same pixels, so runs can be compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Samples of one image in PNG order: rows from the top, 16-bit samples most significant byte
// first, no filter bytes.
struct SpriteImage {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint8_t ColorType = 6;  // 6 RGBA or 4 grey with alpha
    uint8_t BitDepth = 8;   // 8 or 16
    bool Interlaced = false;
    std::vector<uint8_t> Samples;

    size_t BytesPerPixel() const;
    size_t RowBytes() const { return BytesPerPixel() * Width; }
};

// The kinds of input the benchmarks are run over.
struct SpriteKind {
    uint8_t ColorType;
    uint8_t BitDepth;
    bool Interlaced;
};

// A short name such as "rgba8", "rgba16_adam7" or "graya8".
std::string NameOfKind(const SpriteKind& kind);

// A side x side sprite of the kind.
SpriteImage MakeSprite(uint32_t side, const SpriteKind& kind);
