// libpng doing the work our codec does, for the benchmarks' side-by-side figures. libpng is a
// bench-only peer: the program never links it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SpriteImages.h"

class TBitmap;

// A PNG file of the sprite as an ordinary application writes it with libpng: its default,
// adaptive row filters at zlib level 6, interlaced when the sprite asks for it.
std::vector<uint8_t> EncodeSpriteWithLibpng(const SpriteImage& image);

// Rows of 8-bit samples, four per pixel, tightly packed; freed with the object.
struct RgbaImage {
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::vector<uint8_t*> Rows;
    uint8_t* Pixels = nullptr;

    RgbaImage() = default;
    RgbaImage(const RgbaImage&) = delete;
    RgbaImage& operator=(const RgbaImage&) = delete;
    ~RgbaImage();
};

// How the 8-bit pixels are ordered in memory.
enum class PixelOrder { Rgba, Bgra };

// Decodes any PNG to 8-bit samples with alpha: 16-bit samples keep their high byte (the cut our
// decoder makes), grey becomes red = green = blue, a missing alpha is 255. False on any error.
bool DecodeWithLibpng(const uint8_t* data, size_t size, PixelOrder order, RgbaImage& image);
// The same, into rows the caller provides (each Width x 4 bytes) once the size is known.
bool DecodeWithLibpngInto(const uint8_t* data, size_t size, PixelOrder order, TBitmap& image);

// Encodes 8-bit four-sample rows as an RGBA PNG with the settings our encoder uses: filter Sub
// on every row, zlib window 15 bits, memory level 8, default strategy, IDAT chunks of 65535
// bytes. Appends to out; false on any error.
bool EncodeRgbaWithLibpng(const uint8_t* const* rows, uint32_t width, uint32_t height, int level,
                          PixelOrder order, std::vector<uint8_t>& out);

// The whole per-file pipeline built on libpng: read the file, decode into a 32-bit image, run
// FilterAlphaEdges exactly as the tool does, encode at the level and replace the file safely.
// False when the file could not be used.
bool LibpngPipeline(const std::string& path, int level);
