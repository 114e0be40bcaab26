#include "png/optimize/ThoroughDeflate.h"

#include <algorithm>

#include "png/optimize/BlockCost.h"
#include "png/optimize/BlockSplit.h"
#include "png/optimize/DeflateBlockWriter.h"
#include "png/optimize/MatchTree.h"
#include "png/optimize/OptimalParse.h"
#include "png/optimize/SymbolStore.h"

namespace {

constexpr size_t kMaxBlocks = 15;
// Inputs are parsed a part at a time, as zopfli does with its master blocks of the same size,
// so that the match tables stay bounded whatever the input's size. A part also ends where its
// table would pass two runs a position on average (8 MB): photographic backgrounds have up to
// five, and their tables then took twice the memory of any other kind's. Their shorter parts
// came out a few hundred bytes smaller or larger than whole ones.
constexpr size_t kPartSize = 1000000;
constexpr size_t kMostRuns = 2 * kPartSize;
// Blocks with fewer symbols are also parsed for the fixed codes, which can then beat a
// dynamic block's header.
constexpr size_t kFixedParseBelow = 1000;

struct Span {
    size_t Begin = 0;
    size_t End = 0;
};

std::vector<Span> SpansBetween(size_t begin, const std::vector<size_t>& cuts, size_t end) {
    std::vector<Span> spans;
    size_t from = begin;
    for (const size_t cut : cuts) {
        spans.push_back({from, cut});
        from = cut;
    }
    spans.push_back({from, end});
    return spans;
}

double EstimatedBits(const SymbolStore& store, const std::vector<Span>& blocks) {
    double bits = 0;
    for (const Span& block : blocks)
        bits += EstimateBlockBits(store, block.Begin, block.End);
    return bits;
}

class PartDeflater {
public:
    PartDeflater(const uint8_t* data, Span part, int iterations)
        : data_(data),
          part_(part),
          iterations_(iterations),
          matches_(data, part.Begin, part.End, kMostRuns),
          parsed_(data, part.Begin) {
        part_.End = matches_.End();
        parsed_.Reserve(part_.End - part_.Begin);
    }

    void Write(bool splitBlocks, bool final, DeflateBitWriter& out) {
        const std::vector<size_t> cuts = splitBlocks ? FirstCuts() : std::vector<size_t>{};
        std::vector<size_t> symbolCuts;
        for (const Span& block : SpansBetween(part_.Begin, cuts, part_.End)) {
            ParseOptimally(Block(block), iterations_, parsed_);
            if (block.End != part_.End)
                symbolCuts.push_back(parsed_.Size());
        }
        std::vector<Span> blocks = SpansBetween(0, symbolCuts, parsed_.Size());
        if (cuts.size() > 1) {
            // The optimal parse can move the best cuts; keep the new ones when they pay.
            std::vector<Span> again =
                SpansBetween(0, SplitIntoBlocks(parsed_, kMaxBlocks), parsed_.Size());
            if (EstimatedBits(parsed_, again) < EstimatedBits(parsed_, blocks)) {
                blocks = std::move(again);
            }
        }
        for (size_t i = 0; i < blocks.size(); ++i) {
            WriteBlock(blocks[i], final && i + 1 == blocks.size(), out);
        }
    }

    size_t End() const { return part_.End; }

private:
    ParseBlock Block(const Span& bytes) const { return {data_, &matches_, bytes.Begin, bytes.End}; }

    // The first cuts, on a greedy parse, decide where the optimal parses begin, so that each
    // block's prices fit its own data.
    std::vector<size_t> FirstCuts() const {
        SymbolStore greedy(data_, part_.Begin);
        greedy.Reserve(part_.End - part_.Begin);
        ParseGreedily(Block(part_), greedy);
        return BytePositionsOf(greedy, SplitIntoBlocks(greedy, kMaxBlocks));
    }

    void WriteBlock(const Span& symbols, bool final, DeflateBitWriter& out) const {
        if (symbols.End - symbols.Begin >= kFixedParseBelow) {
            WriteSmallestBlock(parsed_, symbols.Begin, symbols.End, nullptr, final, out);
            return;
        }
        const size_t begin = parsed_.PositionOf(symbols.Begin);
        const size_t end = begin + parsed_.BytesIn(symbols.Begin, symbols.End);
        SymbolStore fixed(data_, begin);
        ParseForFixedCodes(Block({begin, end}), fixed);
        WriteSmallestBlock(parsed_, symbols.Begin, symbols.End, &fixed, final, out);
    }

    const uint8_t* data_;
    Span part_;
    int iterations_;
    MatchTable matches_;
    SymbolStore parsed_;
};

// The match table (5 bytes a position and 4 a run, at most 8 bytes a position of runs), the
// cheapest paths (6), the part's store (4 bytes a symbol, at most a symbol a byte where
// nothing matches), the best and the current round's steps (2 bytes a symbol each) and the
// block splitter's running counts (5 bytes a symbol), each taken whole at once. Peaks measured
// on whole parts (bench/optimize/ThoroughFile.cpp) were 12-22.5 bytes a position on sprites,
// fonts, maps and photographic backgrounds, and 21 on noise, where every byte is a literal.
constexpr uint64_t kBytesPerPosition = 24;

}  // namespace

uint64_t ThoroughDeflateMemory(size_t size) {
    return kBytesPerPosition * std::min(size, kPartSize);
}

void DeflateThoroughly(const uint8_t* data, size_t size, int iterations, bool splitBlocks,
                       std::vector<uint8_t>& out) {
    DeflateBitWriter writer(out);
    if (size == 0) {
        WriteEmptyFinalBlock(writer);
    }
    for (size_t begin = 0; begin < size;) {
        const size_t end = std::min(size, begin + kPartSize);
        PartDeflater part(data, {begin, end}, iterations);
        part.Write(splitBlocks, part.End() == size, writer);
        begin = part.End();
    }
    writer.AlignToByte();
}
