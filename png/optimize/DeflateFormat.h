// Figures of the deflate format (RFC 1951) that the block estimate and the block writer share.
#pragma once

#include <array>
#include <cstddef>

inline constexpr size_t kLiteralLengthCodes = 286;
inline constexpr size_t kDistanceCodes = 30;
inline constexpr unsigned kEndOfBlock = 256;
inline constexpr unsigned kMaxCodeBits = 15;
inline constexpr size_t kCodeLengthCodes = 19;
inline constexpr unsigned kMaxCodeLengthBits = 7;
// The order in which a dynamic block sends the code-length code's lengths.
inline constexpr std::array<unsigned, kCodeLengthCodes> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
inline constexpr size_t kStoredChunkBytes = 65535;
inline constexpr unsigned kFixedDistanceBits = 5;

inline constexpr unsigned FixedLiteralLengthBits(size_t symbol) {
    if (symbol < 144)
        return 8;
    if (symbol < 256)
        return 9;
    if (symbol < 280)
        return 7;
    return 8;
}
