// The four type bytes of a chunk, as they stand in the file. Case is significant: bit 5 of the
// first byte tells an ancillary chunk from a critical one (PNG standard, section 5.4).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

using TChunkType = std::array<uint8_t, 4>;

// The type named by a four-letter literal, e.g. ChunkTypeFromText("IHDR").
constexpr TChunkType ChunkTypeFromText(const char (&text)[5]) {
    return TChunkType{static_cast<uint8_t>(text[0]), static_cast<uint8_t>(text[1]),
                      static_cast<uint8_t>(text[2]), static_cast<uint8_t>(text[3])};
}

inline bool TypeIs(const TChunkType& type, const char (&text)[5]) {
    return std::memcmp(type.data(), text, 4) == 0;
}

inline bool TypeIs(const TChunkType& type, const TChunkType& named) {
    return type == named;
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

// Critical by PNG's naming rule: a non-zero first byte with bit 5 clear.
inline bool IsCriticalType(const TChunkType& type) {
    return type[0] != 0 && (type[0] & 0x20) == 0;
}
