#include "png/optimize/DeflateBlockWriter.h"

#include <algorithm>
#include <array>

#include "png/optimize/BlockCost.h"
#include "png/optimize/RunFriendlyCounts.h"

namespace {

constexpr size_t kLiteralLengthCodes = 286;
constexpr size_t kDistanceCodes = 30;
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kMaxCodeBits = 15;
constexpr size_t kCodeLengthCodes = 19;
constexpr unsigned kMaxCodeLengthBits = 7;
constexpr std::array<unsigned, kCodeLengthCodes> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr size_t kStoredChunkBytes = 65535;

enum class BlockType : uint32_t { Stored = 0, Fixed = 1, Dynamic = 2 };

struct Codes {
    std::array<unsigned, ZOPFLI_NUM_LL> LiteralLengths{};
    std::array<unsigned, ZOPFLI_NUM_D> DistanceLengths{};
    std::array<unsigned, ZOPFLI_NUM_LL> LiteralCodes{};
    std::array<unsigned, ZOPFLI_NUM_D> DistanceCodes{};

    void Assign() {
        ZopfliLengthsToSymbols(LiteralLengths.data(), ZOPFLI_NUM_LL, kMaxCodeBits,
                               LiteralCodes.data());
        ZopfliLengthsToSymbols(DistanceLengths.data(), ZOPFLI_NUM_D, kMaxCodeBits,
                               DistanceCodes.data());
    }
};

Codes FixedCodes() {
    Codes codes;
    for (size_t s = 0; s < ZOPFLI_NUM_LL; ++s) {
        codes.LiteralLengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    }
    codes.DistanceLengths.fill(5);
    codes.Assign();
    return codes;
}

struct Histogram {
    std::array<size_t, ZOPFLI_NUM_LL> Literals{};
    std::array<size_t, ZOPFLI_NUM_D> Distances{};
};

Histogram HistogramOf(const ZopfliLZ77Store& store, size_t first, size_t end) {
    Histogram histogram;
    ZopfliLZ77GetHistogram(&store, first, end, histogram.Literals.data(),
                           histogram.Distances.data());
    histogram.Literals[kEndOfBlock] = 1;
    return histogram;
}

double SymbolBits(const Histogram& histogram, const Codes& codes) {
    double bits = 0;
    for (size_t s = 0; s < kLiteralLengthCodes; ++s) {
        bits += static_cast<double>(histogram.Literals[s] * codes.LiteralLengths[s]);
        if (s > kEndOfBlock) {
            bits += static_cast<double>(histogram.Literals[s]) *
                    ZopfliGetLengthSymbolExtraBits(static_cast<int>(s));
        }
    }
    for (size_t s = 0; s < kDistanceCodes; ++s) {
        bits += static_cast<double>(histogram.Distances[s]) *
                (codes.DistanceLengths[s] + ZopfliGetDistSymbolExtraBits(static_cast<int>(s)));
    }
    return bits;
}

// One code of the code lengths: a length, or a repeat (16, 17, 18) with its count.
struct LengthToken {
    unsigned Symbol = 0;
    unsigned Extra = 0;
};

unsigned ExtraBitsOf(unsigned symbol) {
    if (symbol == 16)
        return 2;
    if (symbol == 17)
        return 3;
    if (symbol == 18)
        return 7;
    return 0;
}

struct RepeatCodes {
    bool Previous = false;    // 16: repeat the last length 3-6 times
    bool ShortZeros = false;  // 17: 3-10 zeros
    bool LongZeros = false;   // 18: 11-138 zeros
};

std::vector<LengthToken> TokensOf(const std::vector<unsigned>& lengths, RepeatCodes repeats) {
    std::vector<LengthToken> tokens;
    for (size_t i = 0; i < lengths.size();) {
        const unsigned value = lengths[i];
        size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == value)
            ++run;
        i += run;
        if (value == 0 && (repeats.ShortZeros || repeats.LongZeros)) {
            for (; repeats.LongZeros && run >= 11; run -= std::min<size_t>(run, 138)) {
                tokens.push_back({18, static_cast<unsigned>(std::min<size_t>(run, 138) - 11)});
            }
            for (; repeats.ShortZeros && run >= 3; run -= std::min<size_t>(run, 10)) {
                tokens.push_back({17, static_cast<unsigned>(std::min<size_t>(run, 10) - 3)});
            }
        } else if (repeats.Previous && run >= 4) {
            tokens.push_back({value, 0});
            for (--run; run >= 3; run -= std::min<size_t>(run, 6)) {
                tokens.push_back({16, static_cast<unsigned>(std::min<size_t>(run, 6) - 3)});
            }
        }
        for (; run > 0; --run)
            tokens.push_back({value, 0});
    }
    return tokens;
}

// The header of a dynamic block, ready to write, and its size.
struct DynamicHeader {
    size_t LiteralCount = 0;
    size_t DistanceCount = 0;
    std::vector<LengthToken> Tokens;
    std::array<unsigned, kCodeLengthCodes> Lengths{};
    std::array<unsigned, kCodeLengthCodes> CodeOf{};
    size_t Sent = 0;
    double Bits = 0;
};

DynamicHeader HeaderWith(const Codes& codes, RepeatCodes repeats) {
    DynamicHeader header;
    header.LiteralCount = kLiteralLengthCodes;
    while (header.LiteralCount > 257 && codes.LiteralLengths[header.LiteralCount - 1] == 0) {
        --header.LiteralCount;
    }
    header.DistanceCount = kDistanceCodes;
    while (header.DistanceCount > 1 && codes.DistanceLengths[header.DistanceCount - 1] == 0) {
        --header.DistanceCount;
    }
    std::vector<unsigned> all(
        codes.LiteralLengths.begin(),
        codes.LiteralLengths.begin() + static_cast<ptrdiff_t>(header.LiteralCount));
    all.insert(all.end(), codes.DistanceLengths.begin(),
               codes.DistanceLengths.begin() + static_cast<ptrdiff_t>(header.DistanceCount));
    header.Tokens = TokensOf(all, repeats);

    std::array<size_t, kCodeLengthCodes> counts{};
    for (const LengthToken& token : header.Tokens)
        ++counts[token.Symbol];
    OptimalCodeLengths(counts.data(), kCodeLengthCodes, kMaxCodeLengthBits, header.Lengths.data());
    // zlib refuses a code-length code with a single code; a second one of one bit completes it.
    if (std::count(header.Lengths.begin(), header.Lengths.end(), 0u) ==
        static_cast<ptrdiff_t>(kCodeLengthCodes - 1)) {
        for (const unsigned symbol : kCodeLengthOrder) {
            if (header.Lengths[symbol] == 0) {
                header.Lengths[symbol] = 1;
                break;
            }
        }
    }
    ZopfliLengthsToSymbols(header.Lengths.data(), kCodeLengthCodes, kMaxCodeLengthBits,
                           header.CodeOf.data());
    header.Sent = kCodeLengthCodes;
    while (header.Sent > 4 && header.Lengths[kCodeLengthOrder[header.Sent - 1]] == 0) {
        --header.Sent;
    }
    header.Bits = 5 + 5 + 4 + 3.0 * static_cast<double>(header.Sent);
    for (const LengthToken& token : header.Tokens) {
        header.Bits += header.Lengths[token.Symbol] + ExtraBitsOf(token.Symbol);
    }
    return header;
}

DynamicHeader SmallestHeader(const Codes& codes) {
    DynamicHeader best;
    for (unsigned mask = 0; mask < 8; ++mask) {
        DynamicHeader header =
            HeaderWith(codes, {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0});
        if (mask == 0 || header.Bits < best.Bits)
            best = std::move(header);
    }
    return best;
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

DynamicPlan PlanFor(const Histogram& histogram, const Histogram& shaped) {
    DynamicPlan plan;
    plan.Chosen = CodesFor(shaped.Literals.data(), shaped.Distances.data());
    plan.Header = SmallestHeader(plan.Chosen);
    plan.Bits = 3 + plan.Header.Bits + SymbolBits(histogram, plan.Chosen);
    return plan;
}

// The optimal codes, or codes for counts evened out by one of a few spreads, whichever makes
// the block smallest with its header. The literals' and the distances' are chosen one after
// the other: they share little of the header.
DynamicPlan PlanDynamic(const Histogram& histogram) {
    constexpr std::array<double, 5> kSpreads = {0.5, 1, 2, 4, 8};
    constexpr std::array<size_t, 3> kKeptZeroRuns = {3, 8, 20};
    DynamicPlan best = PlanFor(histogram, histogram);
    Histogram bestShape = histogram;
    for (const size_t zeros : kKeptZeroRuns) {
        for (const double spread : kSpreads) {
            Histogram shaped = histogram;
            EvenOutCounts(shaped.Literals.data(), kLiteralLengthCodes, spread, zeros);
            DynamicPlan plan = PlanFor(histogram, shaped);
            if (plan.Bits < best.Bits) {
                best = std::move(plan);
                bestShape = shaped;
            }
        }
    }
    const Histogram literalsChosen = bestShape;
    for (const size_t zeros : kKeptZeroRuns) {
        for (const double spread : kSpreads) {
            Histogram shaped = literalsChosen;
            EvenOutCounts(shaped.Distances.data(), kDistanceCodes, spread, zeros);
            DynamicPlan plan = PlanFor(histogram, shaped);
            if (plan.Bits < best.Bits)
                best = std::move(plan);
        }
    }
    return best;
}

uint32_t Reversed(uint32_t code, unsigned length) {
    uint32_t reversed = 0;
    for (unsigned i = 0; i < length; ++i)
        reversed |= ((code >> i) & 1u) << (length - 1 - i);
    return reversed;
}

void WriteSymbols(const ZopfliLZ77Store& store, size_t first, size_t end, const Codes& codes,
                  DeflateBitWriter& out) {
    for (size_t i = first; i < end; ++i) {
        const unsigned litlen = store.litlens[i];
        const unsigned dist = store.dists[i];
        if (dist == 0) {
            out.Code(codes.LiteralCodes[litlen], codes.LiteralLengths[litlen]);
            continue;
        }
        const auto length = static_cast<int>(litlen);
        const auto distance = static_cast<int>(dist);
        const auto lengthSymbol = static_cast<size_t>(ZopfliGetLengthSymbol(length));
        out.Code(codes.LiteralCodes[lengthSymbol], codes.LiteralLengths[lengthSymbol]);
        out.Bits(static_cast<uint32_t>(ZopfliGetLengthExtraBitsValue(length)),
                 static_cast<unsigned>(ZopfliGetLengthExtraBits(length)));
        const auto distanceSymbol = static_cast<size_t>(ZopfliGetDistSymbol(distance));
        out.Code(codes.DistanceCodes[distanceSymbol], codes.DistanceLengths[distanceSymbol]);
        out.Bits(static_cast<uint32_t>(ZopfliGetDistExtraBitsValue(distance)),
                 static_cast<unsigned>(ZopfliGetDistExtraBits(distance)));
    }
    out.Code(codes.LiteralCodes[kEndOfBlock], codes.LiteralLengths[kEndOfBlock]);
}

void WriteBlockStart(bool final, BlockType type, DeflateBitWriter& out) {
    out.Bits(final ? 1 : 0, 1);
    out.Bits(static_cast<uint32_t>(type), 2);
}

void WriteDynamicBlock(const ZopfliLZ77Store& store, size_t first, size_t end,
                       const DynamicPlan& plan, bool final, DeflateBitWriter& out) {
    const DynamicHeader& header = plan.Header;
    WriteBlockStart(final, BlockType::Dynamic, out);
    out.Bits(static_cast<uint32_t>(header.LiteralCount - 257), 5);
    out.Bits(static_cast<uint32_t>(header.DistanceCount - 1), 5);
    out.Bits(static_cast<uint32_t>(header.Sent - 4), 4);
    for (size_t i = 0; i < header.Sent; ++i)
        out.Bits(header.Lengths[kCodeLengthOrder[i]], 3);
    for (const LengthToken& token : header.Tokens) {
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
        out.Bits(static_cast<uint32_t>(~chunk & 0xFFFFu), 16);
        out.Bytes(data + done, chunk);
        done += chunk;
    }
}

double StoredBits(size_t size) {
    const size_t chunks = (size + kStoredChunkBytes - 1) / kStoredChunkBytes;
    return static_cast<double>(chunks) * (3 + 7 + 32) + 8.0 * static_cast<double>(size);
}

}  // namespace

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

void DeflateBitWriter::Bytes(const uint8_t* data, size_t size) {
    out_.insert(out_.end(), data, data + size);
}

void WriteSmallestBlock(const ZopfliLZ77Store& store, size_t first, size_t end,
                        const ZopfliLZ77Store* fixedParse, bool final, DeflateBitWriter& out) {
    const Histogram histogram = HistogramOf(store, first, end);
    const DynamicPlan dynamic = PlanDynamic(histogram);

    const ZopfliLZ77Store& fixedStore = fixedParse != nullptr ? *fixedParse : store;
    const size_t fixedFirst = fixedParse != nullptr ? 0 : first;
    const size_t fixedEnd = fixedParse != nullptr ? fixedParse->size : end;
    static const Codes fixed = FixedCodes();
    const double fixedBits = 3 + SymbolBits(HistogramOf(fixedStore, fixedFirst, fixedEnd), fixed);

    const size_t bytes = ZopfliLZ77GetByteRange(&store, first, end);
    const double storedBits = StoredBits(bytes);

    if (storedBits < dynamic.Bits && storedBits < fixedBits) {
        WriteStoredBlocks(store.data + store.pos[first], bytes, final, out);
    } else if (fixedBits < dynamic.Bits) {
        WriteBlockStart(final, BlockType::Fixed, out);
        WriteSymbols(fixedStore, fixedFirst, fixedEnd, fixed, out);
    } else {
        WriteDynamicBlock(store, first, end, dynamic, final, out);
    }
}

void WriteEmptyFinalBlock(DeflateBitWriter& out) {
    static const Codes fixed = FixedCodes();
    WriteBlockStart(true, BlockType::Fixed, out);
    out.Code(fixed.LiteralCodes[kEndOfBlock], fixed.LiteralLengths[kEndOfBlock]);
}
