/*
 * Prices a dynamic block in bits without writing it. Symbol counts become length-limited code
 * lengths; the header that would send those lengths is costed under each choice of repeat codes,
 * and the cost of the symbols themselves is added. This is done once for the counts as given and
 * once for a smoothed copy, and the smaller total wins. Nothing is kept between calls.
 */
#include "png/optimize/DynamicBlockSize.h"

#include <algorithm>
#include <array>

#include "png/optimize/DeflateFormat.h"
#include "png/optimize/LengthLimitedCodes.h"

namespace {

constexpr size_t kBlockTypeBits = 3;
// The counts of the code lengths (5 + 5 + 4 bits) before the code-length code.
constexpr size_t kHeaderCountBits = 14;

struct CodeLengths {
    std::array<unsigned, kLiteralLengthAlphabet> Literals{};
    std::array<unsigned, kDistanceAlphabet> Distances{};
};

// Old decoders, zlib's before 1.2.2 among them, refuse a distance code of fewer than two codes.
void GiveDistancesTwoCodes(CodeLengths& lengths) {
    // Only the 30 symbols that can occur are looked at. A block of literals alone has none in use
    // and gets two codes of one bit; a block with one distance symbol gets its second code on
    // symbol 0, or on symbol 1 when 0 is the one in use.
    const auto used = static_cast<size_t>(
        std::count_if(lengths.Distances.begin(), lengths.Distances.begin() + kDistanceCodes,
                      [](unsigned length) { return length != 0; }));
    if (used == 0) {
        lengths.Distances[0] = 1;
        lengths.Distances[1] = 1;
    } else if (used == 1) {
        lengths.Distances[lengths.Distances[0] != 0 ? 1 : 0] = 1;
    }
}

CodeLengths LengthsFor(const SymbolCounts& counts) {
    CodeLengths lengths;
    LengthLimitedCodeLengths(counts.Literals.data(), kLiteralLengthAlphabet, kMaxCodeBits,
                             lengths.Literals.data());
    LengthLimitedCodeLengths(counts.Distances.data(), kDistanceAlphabet, kMaxCodeBits,
                             lengths.Distances.data());
    GiveDistancesTwoCodes(lengths);
    return lengths;
}

// Which repeat codes a header may use: 16 repeats the previous length 3-6 times, 17 stands for
// 3-10 zeros and 18 for 11-138. Leaving one out can pay, since each code used also needs a length
// of its own in the code-length code.
struct Repeats {
    bool Previous = false;    // 16
    bool ShortZeros = false;  // 17
    bool LongZeros = false;   // 18
};

// The header's bits with the given repeat codes. A run of zeros takes as many 18s as fit, then
// 17s; whatever is left of any run, zeros included, takes a length and 16s when it is four or
// more long.
size_t HeaderBits(const CodeLengths& lengths, Repeats repeats) {
    // Trailing zero lengths are not sent, but the format cannot announce fewer than 257
    // literal/length codes or one distance code, so the trimming stops there.
    size_t literals = kLiteralLengthCodes;
    while (literals > kFirstLengthSymbol && lengths.Literals[literals - 1] == 0)
        --literals;
    size_t distances = kDistanceCodes;
    while (distances > 1 && lengths.Distances[distances - 1] == 0)
        --distances;
    // Deflate sends both sets of lengths as one sequence, so a run may begin in the literals and
    // go on into the distances.
    std::array<unsigned, kLiteralLengthCodes + kDistanceCodes> all{};
    std::copy_n(lengths.Literals.begin(), literals, all.begin());
    std::copy_n(lengths.Distances.begin(), distances,
                all.begin() + static_cast<ptrdiff_t>(literals));
    const size_t total = literals + distances;

    std::array<size_t, kCodeLengthCodes> uses{};
    for (size_t i = 0; i < total;) {
        const unsigned value = all[i];
        size_t run = 1;
        // When no permitted code could shorten this value's run, it stays at 1 and every length is
        // counted singly.
        if (repeats.Previous || (value == 0 && (repeats.ShortZeros || repeats.LongZeros))) {
            while (i + run < total && all[i + run] == value)
                ++run;
        }
        i += run;
        if (value == 0 && run >= 3) {
            // With all codes permitted, 145 zeros become one 18 for 138 of them and one 17 for the
            // other 7.
            for (; repeats.LongZeros && run >= 11; run -= std::min<size_t>(run, 138))
                ++uses[18];
            for (; repeats.ShortZeros && run >= 3; run -= std::min<size_t>(run, 10))
                ++uses[17];
        }
        // The first length must be sent plainly, as 16 can only repeat what precedes it. A run of
        // eight 5s counts one 5, one 16 for six more, and the last 5 plainly, because a 16 needs
        // at least three.
        if (repeats.Previous && run >= 4) {
            ++uses[value];
            for (--run; run >= 3; run -= std::min<size_t>(run, 6))
                ++uses[16];
        }
        uses[value] += run;
    }

    std::array<unsigned, kCodeLengthCodes> codeLengths{};
    LengthLimitedCodeLengths(uses.data(), kCodeLengthCodes, kMaxCodeLengthBits, codeLengths.data());
    // The lengths go out in kCodeLengthOrder, so unused ones are cut from the end of that order,
    // down to the four that the format always sends.
    size_t sent = kCodeLengthCodes;
    while (sent > 4 && uses[kCodeLengthOrder[sent - 1]] == 0)
        --sent;
    // Each code-length code's length takes 3 bits, and 16, 17 and 18 carry 2, 3 and 7 extra bits.
    size_t bits = kHeaderCountBits + 3 * sent + 2 * uses[16] + 3 * uses[17] + 7 * uses[18];
    for (size_t s = 0; s < kCodeLengthCodes; ++s)
        bits += codeLengths[s] * uses[s];
    return bits;
}

size_t SmallestHeaderBits(const CodeLengths& lengths) {
    size_t smallest = 0;
    for (unsigned mask = 0; mask < 8; ++mask) {
        const size_t bits =
            HeaderBits(lengths, {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0});
        if (mask == 0 || bits < smallest)
            smallest = bits;
    }
    return smallest;
}

size_t SymbolBits(const SymbolCounts& counts, const CodeLengths& lengths) {
    size_t bits = 0;
    for (size_t s = 0; s < kLiteralLengthCodes; ++s) {
        const size_t extra = s >= kFirstLengthSymbol ? LengthSymbolExtraBits(s) : 0;
        bits += (lengths.Literals[s] + extra) * counts.Literals[s];
    }
    for (size_t s = 0; s < kDistanceCodes; ++s)
        bits += (lengths.Distances[s] + DistanceSymbolExtraBits(s)) * counts.Distances[s];
    return bits;
}

// The operands are unsigned, so the smaller is taken from the larger to keep the result from
// wrapping.
size_t AbsoluteDifference(size_t a, size_t b) {
    return a > b ? a - b : b - a;
}

// Replaces each stretch of counts close to the mean of its first four with its rounded mean,
// so that their code lengths come out equal; runs that code well already (five zeros, seven
// equal counts) are left alone, and trailing zeros are never touched.
template <size_t N>
void EvenOutForRuns(std::array<size_t, N>& counts) {
    // The header cuts off trailing zeros; raising them would give unused symbols codes and make it
    // longer.
    size_t length = N;
    while (length > 0 && counts[length - 1] == 0)
        --length;
    if (length == 0)
        return;
    std::array<bool, N> keep{};
    for (size_t i = 0; i < length;) {
        size_t end = i + 1;
        while (end < length && counts[end] == counts[i])
            ++end;
        if (end - i >= (counts[i] == 0 ? 5u : 7u))
            std::fill(keep.begin() + static_cast<ptrdiff_t>(i),
                      keep.begin() + static_cast<ptrdiff_t>(end), true);
        i = end;
    }
    size_t stretch = 0;
    size_t sum = 0;
    size_t reference = counts[0];
    // The extra pass at i == length closes the last stretch; the test for it comes first so that
    // keep and counts are not read past the end.
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || keep[i] || AbsoluteDifference(counts[i], reference) >= 4) {
            if (stretch >= 4 || (stretch >= 3 && sum == 0)) {
                // Counts 10, 12, 11, 9 all become (42 + 2) / 4 = 11. A stretch with any use gets
                // at least 1, or its used symbols would lose their codes: 1, 0, 0, 0, 1 rounds to
                // 0 and is raised to 1.
                const size_t mean =
                    sum == 0 ? 0 : std::max<size_t>(1, (sum + stretch / 2) / stretch);
                std::fill(counts.begin() + static_cast<ptrdiff_t>(i - stretch),
                          counts.begin() + static_cast<ptrdiff_t>(i), mean);
            }
            stretch = 0;
            sum = 0;
            if (i + 3 < length) {
                reference = (counts[i] + counts[i + 1] + counts[i + 2] + counts[i + 3] + 2) / 4;
            } else {
                reference = i < length ? counts[i] : 0;
            }
        }
        ++stretch;
        if (i < length)
            sum += counts[i];
    }
}

}  // namespace

double DynamicBlockBits(const SymbolCounts& counts) {
    const CodeLengths plain = LengthsFor(counts);
    const size_t plainBits = SmallestHeaderBits(plain) + SymbolBits(counts, plain);
    SymbolCounts evened = counts;
    EvenOutForRuns(evened.Literals);
    EvenOutForRuns(evened.Distances);
    const CodeLengths even = LengthsFor(evened);
    // The evened counts only shape the codes; the price uses the real counts, since those are the
    // symbols the block holds. Evening can cost more in symbols than it saves in the header, which
    // is why the plain codes stay in the running.
    const size_t evenBits = SmallestHeaderBits(even) + SymbolBits(counts, even);
    return static_cast<double>(kBlockTypeBits + std::min(plainBits, evenBits));
}
