// Figures of the deflate format (RFC 1951) that the parsers, the block estimates and the block
// writer share, and its tables of length and distance symbols with their extra bits.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

// The fixed code's alphabets: 288 literal/length and 32 distance symbols, of which 286 and 30
// can occur in a stream.
inline constexpr size_t kLiteralLengthAlphabet = 288;
inline constexpr size_t kDistanceAlphabet = 32;
inline constexpr size_t kLiteralLengthCodes = 286;
inline constexpr size_t kDistanceCodes = 30;
inline constexpr unsigned kEndOfBlock = 256;
inline constexpr unsigned kFirstLengthSymbol = 257;
inline constexpr unsigned kMaxCodeBits = 15;
inline constexpr size_t kCodeLengthCodes = 19;
inline constexpr unsigned kMaxCodeLengthBits = 7;
// The order in which a dynamic block sends the code-length code's lengths.
inline constexpr std::array<unsigned, kCodeLengthCodes> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
inline constexpr size_t kStoredChunkBytes = 65535;
inline constexpr unsigned kFixedDistanceBits = 5;

inline constexpr size_t kMinMatch = 3;
inline constexpr size_t kMaxMatch = 258;
inline constexpr size_t kWindowSize = 32768;

inline constexpr unsigned FixedLiteralLengthBits(size_t symbol) {
    if (symbol < 144)
        return 8;
    if (symbol < 256)
        return 9;
    if (symbol < 280)
        return 7;
    return 8;
}

// Lengths 3-10 have a symbol each; past them every four symbols take one more extra bit, until
// 258, which has a symbol of its own. Distances 1-4 have a symbol each; past them every two
// symbols take one more extra bit.
namespace deflateformat {

inline constexpr unsigned LengthSymbolOf(size_t length) {
    if (length == kMaxMatch)
        return 285;
    const auto x = static_cast<unsigned>(length - kMinMatch);
    if (x < 8)
        return kFirstLengthSymbol + x;
    const auto top = static_cast<unsigned>(std::bit_width(x)) - 1;
    return kFirstLengthSymbol + 4 * (top - 1) + ((x >> (top - 2)) & 3u);
}

inline constexpr std::array<uint16_t, kMaxMatch + 1> kLengthSymbols = [] {
    std::array<uint16_t, kMaxMatch + 1> symbols{};
    for (size_t length = kMinMatch; length <= kMaxMatch; ++length)
        symbols[length] = static_cast<uint16_t>(LengthSymbolOf(length));
    return symbols;
}();

// The first length of each length symbol.
inline constexpr std::array<uint16_t, kLiteralLengthCodes - kFirstLengthSymbol> kLengthBases = [] {
    std::array<uint16_t, kLiteralLengthCodes - kFirstLengthSymbol> bases{};
    for (size_t length = kMaxMatch; length >= kMinMatch; --length)
        bases[kLengthSymbols[length] - kFirstLengthSymbol] = static_cast<uint16_t>(length);
    return bases;
}();

}  // namespace deflateformat

// The extra bits of a length symbol (257-285).
inline constexpr unsigned LengthSymbolExtraBits(size_t symbol) {
    return symbol < 265 || symbol == 285 ? 0 : static_cast<unsigned>(symbol - 261) / 4;
}

// The extra bits of a distance symbol (0-29).
inline constexpr unsigned DistanceSymbolExtraBits(size_t symbol) {
    return symbol < 4 ? 0 : static_cast<unsigned>(symbol) / 2 - 1;
}

// The literal/length symbol of a match length (3-258).
inline constexpr unsigned LengthSymbol(size_t length) {
    return deflateformat::kLengthSymbols[length];
}

inline constexpr unsigned LengthExtraBits(size_t length) {
    return LengthSymbolExtraBits(LengthSymbol(length));
}

inline constexpr unsigned LengthExtraValue(size_t length) {
    return static_cast<unsigned>(length) -
           deflateformat::kLengthBases[LengthSymbol(length) - kFirstLengthSymbol];
}

// The distance symbol of a match distance (1-32768).
inline constexpr unsigned DistanceSymbol(size_t distance) {
    const auto x = static_cast<unsigned>(distance - 1);
    if (x < 4)
        return x;
    const auto top = static_cast<unsigned>(std::bit_width(x)) - 1;
    return 2 * top + ((x >> (top - 1)) & 1u);
}

inline constexpr unsigned DistanceExtraBits(size_t distance) {
    return DistanceSymbolExtraBits(DistanceSymbol(distance));
}

inline constexpr unsigned DistanceExtraValue(size_t distance) {
    const auto x = static_cast<unsigned>(distance - 1);
    const unsigned bits = DistanceExtraBits(distance);
    return x & ((1u << bits) - 1);
}
