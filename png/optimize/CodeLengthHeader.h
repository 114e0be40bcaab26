// The header of a dynamic deflate block: its code lengths, run-length encoded with the repeat
// codes 16, 17 and 18, and the code-length code that sends them.
#pragma once

#include <array>
#include <cstddef>

#include "png/optimize/DeflateFormat.h"

struct RepeatCodes {
    bool Previous = false;    // 16: repeat the last length 3-6 times
    bool ShortZeros = false;  // 17: 3-10 zeros
    bool LongZeros = false;   // 18: 11-138 zeros
};

// One code of the code lengths: a length, or a repeat with its count.
struct LengthToken {
    unsigned Symbol = 0;
    unsigned Extra = 0;
};

unsigned ExtraBitsOf(unsigned symbol);

struct DynamicHeader {
    size_t LiteralCount = 0;
    size_t DistanceCount = 0;
    std::array<LengthToken, kLiteralLengthCodes + kDistanceCodes> Tokens{};
    size_t TokenCount = 0;
    std::array<unsigned, kCodeLengthCodes> Lengths{};
    std::array<unsigned, kCodeLengthCodes> CodeOf{};
    size_t Sent = 0;  // code-length code lengths sent, in kCodeLengthOrder
    double Bits = 0;  // the whole header but the block's first three bits
};

// The header for literal/length and distance code lengths (kLiteralLengthCodes and
// kDistanceCodes of them) with the given repeat codes.
DynamicHeader HeaderWith(const unsigned* literalLengths, const unsigned* distanceLengths,
                         RepeatCodes repeats);

// The smallest header of the eight choices of repeat codes.
DynamicHeader SmallestHeader(const unsigned* literalLengths, const unsigned* distanceLengths);
