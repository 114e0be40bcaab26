// libpng as an independent writer: source files for the tests in every PNG format, and the
// plain facts of a file (chunk order, 8-bit RGBA pixels) read back with libpng.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

struct SourcePng {
    uint32_t width = 6;
    uint32_t height = 5;
    int bitDepth = 8;  // 8 or 16
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int interlace = PNG_INTERLACE_NONE;
    int level = 6;
    std::vector<uint16_t> samples;  // row-major, the colour type's samples per pixel
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha;  // tRNS of a palette image
    bool keyColour = false;             // tRNS of a grey or RGB image
    bool textTimeGamma = false;
    bool animated = false;

    int Channels() const {
        switch (colorType) {
            case PNG_COLOR_TYPE_GRAY:
            case PNG_COLOR_TYPE_PALETTE:
                return 1;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                return 2;
            case PNG_COLOR_TYPE_RGB:
                return 3;
            default:
                return 4;
        }
    }
    // Red, green, blue and alpha of a pixel at 8 bits (the high byte of 16-bit samples).
    uint32_t Word(uint32_t x, uint32_t y) const {
        const uint16_t* s = samples.data() + (static_cast<size_t>(y) * width + x) * Channels();
        auto byte = [&](int i) { return static_cast<uint32_t>(bitDepth == 16 ? s[i] >> 8 : s[i]); };
        const uint32_t g = byte(0);
        switch (colorType) {
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                return (byte(1) << 24) | (g << 16) | (g << 8) | g;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                return (byte(3) << 24) | (byte(0) << 16) | (byte(1) << 8) | byte(2);
            default:
                return 0;
        }
    }
};

// The file libpng writes for the picture (a test failure, and no bytes, when it cannot).
Bytes EncodeWithLibpng(const SourcePng& s);
// A picture with an alpha edge: a visible block on the right, faint alpha beside it, and dark
// colours under alpha 0 on the left. 6 x 5 pixels.
SourcePng EdgePicture(int colorType, int bitDepth, int interlace = PNG_INTERLACE_NONE);
// A picture of another colour type, filled with some values.
SourcePng PlainPicture(int colorType, int bitDepth = 8);

struct Written {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    std::vector<uint32_t> words;  // alpha << 24 | red << 16 | green << 8 | blue
};

// Reads an 8-bit RGBA file, or with widen any file with alpha samples (16-bit samples cut to
// their high byte, grey spread over red, green and blue); false when libpng refuses it or it
// is of another kind.
bool ReadRgbaWithLibpng(const Bytes& file, Written& out, bool widen = false);
// Chunk types of a file in order, with the data of the IDAT chunks joined.
std::vector<std::string> ChunkTypes(const Bytes& file, Bytes* imageData = nullptr);

}  // namespace testsupport
