// The on-disk layout of BMP files: header sizes, the "BM" signature and little-endian field
// access. BMP integers are little-endian whatever the machine, so fields are assembled byte by
// byte instead of copying structs.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t kBmpSignature = 0x4D42;  // "BM" read as a little-endian word
constexpr uint32_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpCoreHeaderSize = 12;
constexpr uint32_t kBmpInfoHeaderSize = 40;
// Headers from this size on (the V2 header and later) carry the three colour masks themselves,
// right after the 40-byte part.
constexpr uint32_t kBmpHeaderWithMasksSize = 52;
constexpr uint32_t kBmpMaskBytes = 12;

inline uint16_t GetLittleEndian16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t GetLittleEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void PutLittleEndian16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutLittleEndian32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}
