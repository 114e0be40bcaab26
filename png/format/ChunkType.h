// The four type bytes of a chunk, as they stand in the file. Case is significant: bit 5 of the
// first byte tells an ancillary chunk from a critical one (PNG standard, section 5.4).
#pragma once

#include <array>
#include <cstdint>

using TChunkType = std::array<uint8_t, 4>;

// The type named by a four-letter literal, e.g. ChunkTypeFromText("IHDR").
constexpr TChunkType ChunkTypeFromText(const char (&text)[5]) {
    return TChunkType{static_cast<uint8_t>(text[0]), static_cast<uint8_t>(text[1]),
                      static_cast<uint8_t>(text[2]), static_cast<uint8_t>(text[3])};
}

inline bool TypeIs(const TChunkType& type, const TChunkType& named) {
    return type == named;
}

// Critical by PNG's naming rule: a non-zero first byte with bit 5 clear.
inline bool IsCriticalType(const TChunkType& type) {
    return type[0] != 0 && (type[0] & 0x20) == 0;
}
