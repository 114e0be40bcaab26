// The PNG format's own numbers, named once for the codec and the optimising encoder: the colour
// types and the bit depths each allows (PNG standard, section 11.2.2) and the largest side
// either of them reads or writes, and the chunk types they know by name.
#pragma once

#include <cstdint>

#include "png/format/ChunkType.h"

// Bit 1 of a colour type says colour samples, bit 2 an alpha sample; 3 is the palette.
enum PngColorType : uint8_t {
    kColorGrey = 0,
    kColorRgb = 2,
    kColorPalette = 3,
    kColorGreyAlpha = 4,
    kColorRgba = 6,
};

// The standard allows sides up to 2^31 - 1; the codec and the encoder stop at 65535, which keeps
// every size computed from one far inside 64 bits.
inline constexpr uint32_t kLargestPngSide = 65535;

// A chunk's data is at most 2^31 - 1 bytes (PNG standard, section 5.3).
inline constexpr uint32_t kLargestChunkLength = 0x7FFFFFFFu;

// The depths below 8 bits that grey and palette images may have; every colour type has 8, and
// all but the palette 16.
inline constexpr uint8_t kDepth8 = 8;
inline constexpr uint8_t kDepth16 = 16;

// Samples in a pixel of each colour type; 0 for a type PNG does not have.
constexpr uint32_t SamplesPerPixel(uint8_t colorType) {
    switch (colorType) {
        case kColorGrey:
        case kColorPalette:
            return 1;
        case kColorRgb:
            return 3;
        case kColorGreyAlpha:
            return 2;
        case kColorRgba:
            return 4;
        default:
            return 0;
    }
}

// Whether the standard allows this depth for this colour type (types it does not have allow
// 8 and 16 here; SamplesPerPixel refuses them).
constexpr bool AllowedBitDepth(uint8_t colorType, uint8_t depth) {
    switch (colorType) {
        case kColorGrey:
            return depth == 1 || depth == 2 || depth == 4 || depth == kDepth8 || depth == kDepth16;
        case kColorPalette:
            return depth == 1 || depth == 2 || depth == 4 || depth == kDepth8;
        default:
            return depth == kDepth8 || depth == kDepth16;
    }
}

// A colour type with an alpha sample in every pixel.
constexpr bool HasAlphaSample(uint8_t colorType) {
    return colorType == kColorGreyAlpha || colorType == kColorRgba;
}

// The critical chunks (PNG standard, section 11.2).
inline constexpr TChunkType kChunkIHDR = ChunkTypeFromText("IHDR");
inline constexpr TChunkType kChunkPLTE = ChunkTypeFromText("PLTE");
inline constexpr TChunkType kChunkIDAT = ChunkTypeFromText("IDAT");
inline constexpr TChunkType kChunkIEND = ChunkTypeFromText("IEND");

// The ancillary chunks the codec and the encoder look at or carry; acTL marks an APNG. Named with
// their letters' case, as the chunk classes are (TChunktRNS), since case is part of the type.
inline constexpr TChunkType kChunktRNS = ChunkTypeFromText("tRNS");
inline constexpr TChunkType kChunkcHRM = ChunkTypeFromText("cHRM");
inline constexpr TChunkType kChunkgAMA = ChunkTypeFromText("gAMA");
inline constexpr TChunkType kChunkiCCP = ChunkTypeFromText("iCCP");
inline constexpr TChunkType kChunksBIT = ChunkTypeFromText("sBIT");
inline constexpr TChunkType kChunksRGB = ChunkTypeFromText("sRGB");
inline constexpr TChunkType kChunkcICP = ChunkTypeFromText("cICP");
inline constexpr TChunkType kChunkmDCV = ChunkTypeFromText("mDCV");
inline constexpr TChunkType kChunkcLLI = ChunkTypeFromText("cLLI");
inline constexpr TChunkType kChunkbKGD = ChunkTypeFromText("bKGD");
inline constexpr TChunkType kChunkhIST = ChunkTypeFromText("hIST");
inline constexpr TChunkType kChunkpHYs = ChunkTypeFromText("pHYs");
inline constexpr TChunkType kChunksPLT = ChunkTypeFromText("sPLT");
inline constexpr TChunkType kChunktEXt = ChunkTypeFromText("tEXt");
inline constexpr TChunkType kChunkzTXt = ChunkTypeFromText("zTXt");
inline constexpr TChunkType kChunkiTXt = ChunkTypeFromText("iTXt");
inline constexpr TChunkType kChunkeXIf = ChunkTypeFromText("eXIf");
inline constexpr TChunkType kChunktIME = ChunkTypeFromText("tIME");
inline constexpr TChunkType kChunkacTL = ChunkTypeFromText("acTL");
