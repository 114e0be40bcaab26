/*
 * Turns two sets of code lengths into a header ready to send and its price in bits. HeaderWith
 * trims trailing zero lengths off each set, joins the rest, has Tokenize turn them into tokens and
 * only then fits a code-length code, which depends on how often each token symbol occurs.
 * SmallestHeader repeats this for each choice of repeat codes, since using fewer of them can make
 * that code cheaper.
 */
#include "png/optimize/CodeLengthHeader.h"

#include <algorithm>

#include "png/optimize/CanonicalCodes.h"
#include "png/optimize/HuffmanLengths.h"

namespace {

void Add(DynamicHeader& header, unsigned symbol, unsigned extra) {
    header.Tokens[header.TokenCount++] = {symbol, extra};
}

// Each token stands for at least one length, so Tokens, sized for all of them, cannot overflow.
// What the repeats leave over goes out as plain lengths.
void Tokenize(const unsigned* lengths, size_t count, RepeatCodes repeats, DynamicHeader& header) {
    for (size_t i = 0; i < count;) {
        const unsigned value = lengths[i];
        size_t run = 1;
        while (i + run < count && lengths[i + run] == value)
            ++run;
        i += run;
        if (value == 0 && (repeats.ShortZeros || repeats.LongZeros)) {
            // With all repeats allowed, 145 zeros become an 18 for 138 of them (extra 127) and a
            // 17 for the other 7 (extra 4).
            for (; repeats.LongZeros && run >= 11; run -= std::min<size_t>(run, 138)) {
                Add(header, 18, static_cast<unsigned>(std::min<size_t>(run, 138) - 11));
            }
            for (; repeats.ShortZeros && run >= 3; run -= std::min<size_t>(run, 10)) {
                Add(header, 17, static_cast<unsigned>(std::min<size_t>(run, 10) - 3));
            }
        } else if (repeats.Previous && run >= 4) {
            // Code 16 repeats the length before it, so the first goes out plain: nine 8s become an
            // 8, a 16 for six more (extra 3) and two plain 8s.
            Add(header, value, 0);
            for (--run; run >= 3; run -= std::min<size_t>(run, 6)) {
                Add(header, 16, static_cast<unsigned>(std::min<size_t>(run, 6) - 3));
            }
        }
        for (; run > 0; --run)
            Add(header, value, 0);
    }
}

}  // namespace

unsigned ExtraBitsOf(unsigned symbol) {
    if (symbol == 16)
        return 2;
    if (symbol == 17)
        return 3;
    if (symbol == 18)
        return 7;
    return 0;
}

DynamicHeader HeaderWith(const unsigned* literalLengths, const unsigned* distanceLengths,
                         RepeatCodes repeats) {
    DynamicHeader header;
    header.LiteralCount = kLiteralLengthCodes;
    // The block sends this count less 257 in five bits, so it must not fall below 257; that also
    // keeps the end-of-block length, at index 256.
    while (header.LiteralCount > 257 && literalLengths[header.LiteralCount - 1] == 0) {
        --header.LiteralCount;
    }
    header.DistanceCount = kDistanceCodes;
    while (header.DistanceCount > 1 && distanceLengths[header.DistanceCount - 1] == 0) {
        --header.DistanceCount;
    }
    // The two sets of lengths are one sequence: repeats may run from one into the other.
    std::array<unsigned, kLiteralLengthCodes + kDistanceCodes> all{};
    std::copy_n(literalLengths, header.LiteralCount, all.begin());
    std::copy_n(distanceLengths, header.DistanceCount,
                all.begin() + static_cast<ptrdiff_t>(header.LiteralCount));
    Tokenize(all.data(), header.LiteralCount + header.DistanceCount, repeats, header);

    std::array<size_t, kCodeLengthCodes> counts{};
    for (size_t t = 0; t < header.TokenCount; ++t)
        ++counts[header.Tokens[t].Symbol];
    OptimalCodeLengths(counts.data(), kCodeLengthCodes, kMaxCodeLengthBits, header.Lengths.data());
    // zlib refuses a code-length code with a single code; a second one of one bit completes it.
    if (std::count(header.Lengths.begin(), header.Lengths.end(), 0u) ==
        static_cast<ptrdiff_t>(kCodeLengthCodes - 1)) {
        // The added code falls on the first or second symbol in sending order. At least four of
        // these lengths are sent anyway, so it adds no bits.
        for (const unsigned symbol : kCodeLengthOrder) {
            if (header.Lengths[symbol] == 0) {
                header.Lengths[symbol] = 1;
                break;
            }
        }
    }
    AssignCanonicalCodes(header.Lengths.data(), kCodeLengthCodes, kMaxCodeLengthBits,
                         header.CodeOf.data());
    header.Sent = kCodeLengthCodes;
    while (header.Sent > 4 && header.Lengths[kCodeLengthOrder[header.Sent - 1]] == 0) {
        --header.Sent;
    }
    header.Bits = 5 + 5 + 4 + 3.0 * static_cast<double>(header.Sent);
    for (size_t t = 0; t < header.TokenCount; ++t) {
        const unsigned symbol = header.Tokens[t].Symbol;
        header.Bits += header.Lengths[symbol] + ExtraBitsOf(symbol);
    }
    return header;
}

DynamicHeader SmallestHeader(const unsigned* literalLengths, const unsigned* distanceLengths) {
    DynamicHeader best;
    for (unsigned mask = 0; mask < 8; ++mask) {
        const DynamicHeader header = HeaderWith(
            literalLengths, distanceLengths, {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0});
        // best starts out with zero bits, so the first header has to be taken without comparing; a
        // tie keeps the earlier mask.
        if (mask == 0 || header.Bits < best.Bits)
            best = header;
    }
    return best;
}
