/*
 * Writes a range of LZ77 symbols as a dynamic, fixed or stored deflate block, whichever is priced
 * lowest. WriteSmallestBlock prices all three before it writes a bit: PlanDynamic searches for
 * dynamic codes and their header, SymbolBits prices the fixed codes and StoredBits the raw bytes.
 * The winner goes out through DeflateBitWriter, which keeps an unfinished byte between calls, so a
 * block may start in the middle of one. After the last block, AlignToByte has to push out what is
 * left.
 */
#include "png/optimize/DeflateBlockWriter.h"

#include <algorithm>
#include <array>

#include "png/optimize/CanonicalCodes.h"
#include "png/optimize/CodeLengthHeader.h"
#include "png/optimize/DeflateFormat.h"
#include "png/optimize/HuffmanLengths.h"
#include "png/optimize/RunFriendlyCounts.h"
#include "png/optimize/SymbolCounts.h"

namespace {

enum class BlockType : uint32_t { Stored = 0, Fixed = 1, Dynamic = 2 };

struct Codes {
    std::array<unsigned, kLiteralLengthAlphabet> LiteralLengths{};
    std::array<unsigned, kDistanceAlphabet> DistanceLengths{};
    std::array<unsigned, kLiteralLengthAlphabet> LiteralCodes{};
    std::array<unsigned, kDistanceAlphabet> DistanceCodes{};

    void Assign() {
        AssignCanonicalCodes(LiteralLengths.data(), kLiteralLengthAlphabet, kMaxCodeBits,
                             LiteralCodes.data());
        AssignCanonicalCodes(DistanceLengths.data(), kDistanceAlphabet, kMaxCodeBits,
                             DistanceCodes.data());
    }
};

// The fixed codes, made once.
const Codes& FixedCodes() {
    static const Codes fixed = [] {
        Codes codes;
        // Every symbol of the alphabet needs its length here, even those no block uses: deflate's
        // 9-bit codes start after all 152 of the 8-bit ones, at (48 + 152) * 2 = 400.
        for (size_t s = 0; s < kLiteralLengthAlphabet; ++s) {
            codes.LiteralLengths[s] = FixedLiteralLengthBits(s);
        }
        codes.DistanceLengths.fill(kFixedDistanceBits);
        codes.Assign();
        return codes;
    }();
    return fixed;
}

// Leaves out the block's first three bits and its header. A symbol that occurs but has length 0
// would be priced as free, so codes must cover every symbol counted.
double SymbolBits(const SymbolCounts& histogram, const Codes& codes) {
    double bits = 0;
    for (size_t s = 0; s < kLiteralLengthCodes; ++s) {
        bits += static_cast<double>(histogram.Literals[s] * codes.LiteralLengths[s]);
        if (s > kEndOfBlock) {
            bits += static_cast<double>(histogram.Literals[s]) * LengthSymbolExtraBits(s);
        }
    }
    for (size_t s = 0; s < kDistanceCodes; ++s) {
        bits += static_cast<double>(histogram.Distances[s]) *
                (codes.DistanceLengths[s] + DistanceSymbolExtraBits(s));
    }
    return bits;
}

// Old decoders, zlib's before 1.2.1 among them, refuse a distance code of fewer than two codes.
void CompleteDistanceCode(Codes& codes) {
    size_t used = 0;
    for (size_t s = 0; s < kDistanceCodes; ++s)
        used += codes.DistanceLengths[s] != 0 ? 1 : 0;
    if (used == 0) {
        codes.DistanceLengths[0] = 1;
        codes.DistanceLengths[1] = 1;
    } else if (used == 1) {
        // If symbol 7 is the only one used, with one bit, symbol 0 gets the other: code 0 for
        // symbol 0 and code 1 for symbol 7. Symbol 1 steps in when symbol 0 is the one used.
        codes.DistanceLengths[codes.DistanceLengths[0] != 0 ? 1 : 0] = 1;
    }
}

Codes CodesFor(const size_t* literals, const size_t* distances) {
    Codes codes;
    OptimalCodeLengths(literals, kLiteralLengthCodes, kMaxCodeBits, codes.LiteralLengths.data());
    OptimalCodeLengths(distances, kDistanceCodes, kMaxCodeBits, codes.DistanceLengths.data());
    CompleteDistanceCode(codes);
    codes.Assign();
    return codes;
}

struct DynamicPlan {
    Codes Chosen;
    DynamicHeader Header;
    double Bits = 0;
};

// shaped only decides the codes. The price uses the block's true counts, so plans made from
// different shapes can be compared.
DynamicPlan PlanFor(const SymbolCounts& histogram, const SymbolCounts& shaped) {
    DynamicPlan plan;
    plan.Chosen = CodesFor(shaped.Literals.data(), shaped.Distances.data());
    plan.Header =
        SmallestHeader(plan.Chosen.LiteralLengths.data(), plan.Chosen.DistanceLengths.data());
    plan.Bits = 3 + plan.Header.Bits + SymbolBits(histogram, plan.Chosen);
    return plan;
}

// The optimal codes, or codes for counts evened out by one of a few spreads, whichever makes
// the block smallest with its header. The literals' and the distances' are chosen one after
// the other: they share little of the header.
DynamicPlan PlanDynamic(const SymbolCounts& histogram) {
    constexpr std::array<double, 5> kSpreads = {0.5, 1, 2, 4, 8};
    constexpr std::array<size_t, 3> kKeptZeroRuns = {3, 8, 20};
    // The unshaped plan is the one to beat. With 15 tries for the literals and 15 for the
    // distances, 31 plans are priced, each over eight headers.
    DynamicPlan best = PlanFor(histogram, histogram);
    SymbolCounts bestShape = histogram;
    for (const size_t zeros : kKeptZeroRuns) {
        for (const double spread : kSpreads) {
            SymbolCounts shaped = histogram;
            EvenOutCounts(shaped.Literals.data(), kLiteralLengthCodes, spread, zeros);
            DynamicPlan plan = PlanFor(histogram, shaped);
            if (plan.Bits < best.Bits) {
                best = plan;
                bestShape = shaped;
            }
        }
    }
    // Each distance try starts from this same shape, so the spreads do not pile up.
    const SymbolCounts literalsChosen = bestShape;
    for (const size_t zeros : kKeptZeroRuns) {
        for (const double spread : kSpreads) {
            SymbolCounts shaped = literalsChosen;
            EvenOutCounts(shaped.Distances.data(), kDistanceCodes, spread, zeros);
            DynamicPlan plan = PlanFor(histogram, shaped);
            if (plan.Bits < best.Bits)
                best = plan;
        }
    }
    return best;
}

// Deflate sends a Huffman code from its top bit down, while Bits sends the low bit first: the
// three-bit code 110 becomes 011.
uint32_t Reversed(uint32_t code, unsigned length) {
    uint32_t reversed = 0;
    for (unsigned i = 0; i < length; ++i)
        reversed |= ((code >> i) & 1u) << (length - 1 - i);
    return reversed;
}

void WriteSymbols(const SymbolStore& store, size_t first, size_t end, const Codes& codes,
                  DeflateBitWriter& out) {
    for (size_t i = first; i < end; ++i) {
        const unsigned litlen = store[i].LitLen;
        const unsigned dist = store[i].Distance;
        if (dist == 0) {
            out.Code(codes.LiteralCodes[litlen], codes.LiteralLengths[litlen]);
            continue;
        }
        const unsigned lengthSymbol = LengthSymbol(litlen);
        out.Code(codes.LiteralCodes[lengthSymbol], codes.LiteralLengths[lengthSymbol]);
        out.Bits(LengthExtraValue(litlen), LengthExtraBits(litlen));
        const unsigned distanceSymbol = DistanceSymbol(dist);
        out.Code(codes.DistanceCodes[distanceSymbol], codes.DistanceLengths[distanceSymbol]);
        out.Bits(DistanceExtraValue(dist), DistanceExtraBits(dist));
    }
    // A decoder finds the block's end only by this symbol, so codes must give it a nonzero length;
    // with length 0 nothing would be written.
    out.Code(codes.LiteralCodes[kEndOfBlock], codes.LiteralLengths[kEndOfBlock]);
}

void WriteBlockStart(bool final, BlockType type, DeflateBitWriter& out) {
    out.Bits(final ? 1 : 0, 1);
    out.Bits(static_cast<uint32_t>(type), 2);
}

void WriteDynamicBlock(const SymbolStore& store, size_t first, size_t end, const DynamicPlan& plan,
                       bool final, DeflateBitWriter& out) {
    const DynamicHeader& header = plan.Header;
    WriteBlockStart(final, BlockType::Dynamic, out);
    // A decoder reads the counts, the code-length code and the tokens in this order. The offsets
    // 257, 1 and 4 match the floors HeaderWith keeps, so no field goes below zero.
    out.Bits(static_cast<uint32_t>(header.LiteralCount - 257), 5);
    out.Bits(static_cast<uint32_t>(header.DistanceCount - 1), 5);
    out.Bits(static_cast<uint32_t>(header.Sent - 4), 4);
    for (size_t i = 0; i < header.Sent; ++i)
        out.Bits(header.Lengths[kCodeLengthOrder[i]], 3);
    for (size_t t = 0; t < header.TokenCount; ++t) {
        const LengthToken& token = header.Tokens[t];
        out.Code(header.CodeOf[token.Symbol], header.Lengths[token.Symbol]);
        out.Bits(token.Extra, ExtraBitsOf(token.Symbol));
    }
    WriteSymbols(store, first, end, plan.Chosen, out);
}

void WriteStoredBlocks(const uint8_t* data, size_t size, bool final, DeflateBitWriter& out) {
    for (size_t done = 0; done < size;) {
        const size_t chunk = std::min(size - done, kStoredChunkBytes);
        WriteBlockStart(final && done + chunk == size, BlockType::Stored, out);
        out.AlignToByte();
        out.Bits(static_cast<uint32_t>(chunk), 16);
        // The complement lets a decoder check the length: a chunk of 5 sends 5, then 0xFFFA. These
        // four bytes leave no bits pending, as Bytes needs.
        out.Bits(static_cast<uint32_t>(~chunk & 0xFFFFu), 16);
        out.Bytes(data + done, chunk);
        done += chunk;
    }
}

// Assumes the worst padding, 7 bits, for each chunk, so the figure is never below what is written:
// 100 bytes in one chunk count as 42 + 800 = 842 bits.
double StoredBits(size_t size) {
    const size_t chunks = (size + kStoredChunkBytes - 1) / kStoredChunkBytes;
    return static_cast<double>(chunks) * (3 + 7 + 32) + 8.0 * static_cast<double>(size);
}

}  // namespace

// Fewer than 8 bits are pending on return. From an empty byte, the start of a final dynamic block,
// Bits(1, 1) then Bits(2, 2), leaves binary 101 pending.
void DeflateBitWriter::Bits(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        pending_ |= ((value >> i) & 1u) << pendingBits_;
        if (++pendingBits_ == 8) {
            out_.push_back(static_cast<uint8_t>(pending_));
            pending_ = 0;
            pendingBits_ = 0;
        }
    }
}

void DeflateBitWriter::Code(uint32_t code, unsigned length) {
    Bits(Reversed(code, length), length);
}

void DeflateBitWriter::AlignToByte() {
    if (pendingBits_ != 0)
        Bits(0, 8 - pendingBits_);
}

// Bypasses the pending byte, so call it only with no bits pending; otherwise they would land after
// the data.
void DeflateBitWriter::Bytes(const uint8_t* data, size_t size) {
    out_.insert(out_.end(), data, data + size);
}

void WriteSmallestBlock(const SymbolStore& store, size_t first, size_t end,
                        const SymbolStore* fixedParse, bool final, DeflateBitWriter& out) {
    const SymbolCounts histogram = CountSymbols(store, first, end);
    const DynamicPlan dynamic = PlanDynamic(histogram);

    // fixedParse, when given, must stand for the same bytes as the range in store, since a fixed
    // block sends it instead; it is used whole, from its own index 0.
    const SymbolStore& fixedStore = fixedParse != nullptr ? *fixedParse : store;
    const size_t fixedFirst = fixedParse != nullptr ? 0 : first;
    const size_t fixedEnd = fixedParse != nullptr ? fixedParse->Size() : end;
    const Codes& fixed = FixedCodes();
    const double fixedBits = 3 + SymbolBits(CountSymbols(fixedStore, fixedFirst, fixedEnd), fixed);

    const size_t bytes = store.BytesIn(first, end);
    const double storedBits = StoredBits(bytes);

    // Stored has to beat both others; a tie between fixed and dynamic goes to dynamic.
    if (storedBits < dynamic.Bits && storedBits < fixedBits) {
        WriteStoredBlocks(store.Data() + store.PositionOf(first), bytes, final, out);
    } else if (fixedBits < dynamic.Bits) {
        WriteBlockStart(final, BlockType::Fixed, out);
        WriteSymbols(fixedStore, fixedFirst, fixedEnd, fixed, out);
    } else {
        WriteDynamicBlock(store, first, end, dynamic, final, out);
    }
}

// Three starting bits and a 7-bit code make ten bits, so AlignToByte is needed afterwards to push
// out those left pending.
void WriteEmptyFinalBlock(DeflateBitWriter& out) {
    const Codes& fixed = FixedCodes();
    WriteBlockStart(true, BlockType::Fixed, out);
    out.Code(fixed.LiteralCodes[kEndOfBlock], fixed.LiteralLengths[kEndOfBlock]);
}
