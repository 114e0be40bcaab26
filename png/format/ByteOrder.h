// Byte order of PNG's integer fields. The format stores every multi-byte integer big-endian
// (PNG standard, section 7.1); the Swap functions reverse bytes of a value already loaded, the
// Read/Write functions work on the bytes themselves and are right on any host.
#pragma once

#include <cstdint>

// Reverses the four bytes of a 32-bit value (a big-endian field loaded as a little-endian
// integer becomes its value, and back).
constexpr uint32_t SwapEndian32(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
           (value << 24);
}

// Exchanges the two low bytes; the upper half of the result is 0.
constexpr uint32_t SwapEndian16(uint32_t value) {
    return ((value >> 8) & 0xFFu) | ((value & 0xFFu) << 8);
}

inline uint32_t ReadBigEndian32(const uint8_t* bytes) {
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

inline uint16_t ReadBigEndian16(const uint8_t* bytes) {
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

inline void WriteBigEndian32(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}
