#include "png/optimize/ThoroughDeflate.h"

#include <algorithm>

#include "png/optimize/BlockCost.h"
#include "png/optimize/BlockSplit.h"
#include "png/optimize/DeflateBlockWriter.h"
#include "png/optimize/MatchTree.h"
#include "png/optimize/ZopfliApi.h"

namespace {

constexpr size_t kMaxBlocks = 15;
// Inputs are parsed a part at a time, as zopfli does, so that the match caches, some 28 bytes
// a position, stay bounded whatever the input's size.
constexpr size_t kPartSize = ZOPFLI_MASTER_BLOCK_SIZE;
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

double EstimatedBits(const ZopfliLZ77Store& store, const std::vector<Span>& blocks) {
    double bits = 0;
    for (const Span& block : blocks)
        bits += EstimateBlockBits(store, block.Begin, block.End);
    return bits;
}

// The first cut, on a greedy parse, decides where the optimal parser's blocks begin, so that
// each block's cost model fits its own data.
std::vector<size_t> FirstCuts(const uint8_t* data, const Span& part, ZopfliBlock& whole) {
    ZopfliStore greedy(data);
    ZopfliWindowHash hash;
    ZopfliLZ77Greedy(&whole.State, data, part.Begin, part.End, &greedy.Store, &hash.Hash);
    return BytePositionsOf(greedy.Store, SplitIntoBlocks(greedy.Store, kMaxBlocks));
}

class PartDeflater {
public:
    PartDeflater(const uint8_t* data, Span part, int iterations)
        : data_(data),
          part_(part),
          iterations_(iterations),
          whole_(Options(iterations), part.Begin, part.End),
          parsed_(data) {
        FillMatchCache(data, part.Begin, part.End, *whole_.State.lmc);
    }

    void Write(bool splitBlocks, bool final, DeflateBitWriter& out) {
        const std::vector<size_t> cuts =
            splitBlocks ? FirstCuts(data_, part_, whole_) : std::vector<size_t>{};
        std::vector<size_t> symbolCuts;
        for (const Span& block : SpansBetween(part_.Begin, cuts, part_.End)) {
            ParseOptimally(block, parsed_.Store);
            if (block.End != part_.End)
                symbolCuts.push_back(parsed_.Store.size);
        }
        std::vector<Span> blocks = SpansBetween(0, symbolCuts, parsed_.Store.size);
        if (cuts.size() > 1) {
            // The optimal parse can move the best cuts; keep the new ones when they pay.
            std::vector<Span> again =
                SpansBetween(0, SplitIntoBlocks(parsed_.Store, kMaxBlocks), parsed_.Store.size);
            if (EstimatedBits(parsed_.Store, again) < EstimatedBits(parsed_.Store, blocks)) {
                blocks = std::move(again);
            }
        }
        for (size_t i = 0; i < blocks.size(); ++i) {
            WriteBlock(blocks[i], final && i + 1 == blocks.size(), out);
        }
    }

private:
    // zopfli's block states keep a pointer to their options.
    const ZopfliOptions& Options(int iterations) {
        ZopfliInitOptions(&options_);
        options_.numiterations = iterations;
        options_.blocksplittingmax = static_cast<int>(kMaxBlocks);
        return options_;
    }

    void ParseOptimally(const Span& bytes, ZopfliLZ77Store& into) {
        ZopfliBlock block(options_, bytes.Begin, bytes.End);
        CopyMatchCache(*whole_.State.lmc, part_.Begin, bytes.Begin, bytes.End, *block.State.lmc);
        ZopfliStore store(data_);
        ZopfliLZ77Optimal(&block.State, data_, bytes.Begin, bytes.End, iterations_, &store.Store);
        ZopfliAppendLZ77Store(&store.Store, &into);
    }

    void WriteBlock(const Span& symbols, bool final, DeflateBitWriter& out) {
        if (symbols.End - symbols.Begin >= kFixedParseBelow) {
            WriteSmallestBlock(parsed_.Store, symbols.Begin, symbols.End, nullptr, final, out);
            return;
        }
        const size_t begin = parsed_.Store.pos[symbols.Begin];
        const size_t end =
            begin + ZopfliLZ77GetByteRange(&parsed_.Store, symbols.Begin, symbols.End);
        ZopfliBlock block(options_, begin, end);
        CopyMatchCache(*whole_.State.lmc, part_.Begin, begin, end, *block.State.lmc);
        ZopfliStore fixed(data_);
        ZopfliLZ77OptimalFixed(&block.State, data_, begin, end, &fixed.Store);
        WriteSmallestBlock(parsed_.Store, symbols.Begin, symbols.End, &fixed.Store, final, out);
    }

    const uint8_t* data_;
    Span part_;
    int iterations_;
    ZopfliOptions options_{};
    ZopfliBlock whole_;
    ZopfliStore parsed_;
};

}  // namespace

void DeflateThoroughly(const uint8_t* data, size_t size, int iterations, bool splitBlocks,
                       std::vector<uint8_t>& out) {
    DeflateBitWriter writer(out);
    if (size == 0) {
        WriteEmptyFinalBlock(writer);
    }
    for (size_t begin = 0; begin < size; begin += kPartSize) {
        const size_t end = std::min(size, begin + kPartSize);
        PartDeflater part(data, {begin, end}, iterations);
        part.Write(splitBlocks, end == size, writer);
    }
    writer.AlignToByte();
}
