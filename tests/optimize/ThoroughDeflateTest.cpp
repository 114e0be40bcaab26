// The thorough deflate search and its parts. Every stream is read back by zlib, which knows
// nothing of how it was made; sizes are weighed against zopfli's own on the same input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "optimize/OptimizeTestSupport.h"
#include "png/optimize/BlockCost.h"
#include "png/optimize/BlockSplit.h"
#include "png/optimize/DeflateStreams.h"
#include "png/optimize/HuffmanLengths.h"
#include "png/optimize/LengthLimitedCodes.h"
#include "png/optimize/MatchTree.h"
#include "png/optimize/OptimalParse.h"
#include "png/optimize/RunFriendlyCounts.h"
#include "png/optimize/SymbolStore.h"
#include "png/optimize/ThoroughDeflate.h"

// zopfli is the peer the search is weighed against, linked into the tests where it is
// installed; its internal length-limited codes, where a distribution ships them, are the
// reference for ours.
#if QX_HAVE_ZOPFLI
#include <zopfli/zopfli.h>
#endif
#if QX_HAVE_ZOPFLI && __has_include(<zopfli/katajainen.h>)
extern "C" {
#include <zopfli/katajainen.h>
}
#define QX_HAVE_ZOPFLI_PACKAGE_MERGE 1
#else
#define QX_HAVE_ZOPFLI_PACKAGE_MERGE 0
#endif

using optimizetest::SpritePicture;
using optimizetest::WordPicture;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Rows of a sprite's RGBA bytes, each behind a filter-type byte, as the optimiser hands them
// to deflate: runs of transparent zeros, smooth colours, and rows that repeat.
Bytes SpriteRows(uint32_t width, uint32_t height, uint32_t colours) {
    const WordPicture picture = SpritePicture(width, height, colours, false);
    Bytes bytes;
    for (uint32_t y = 0; y < height; ++y) {
        bytes.push_back(static_cast<uint8_t>(y % 5));
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t word = picture.Words[static_cast<size_t>(y) * width + x];
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<uint8_t>(word >> shift));
            }
        }
    }
    return bytes;
}

// zlib's inflate of a raw deflate stream, or nothing when it refuses it or leaves bytes over.
bool InflateRaw(const Bytes& stream, size_t expected, Bytes& out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    out.assign(expected + 1, 0);
    z.next_in = const_cast<Bytes::value_type*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    return whole;
}

#if QX_HAVE_ZOPFLI
size_t ZopfliZlibSize(const Bytes& input, int iterations) {
    ZopfliOptions options;
    ZopfliInitOptions(&options);
    options.numiterations = iterations;
    unsigned char* stream = nullptr;
    size_t size = 0;
    ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB, input.data(), input.size(), &stream, &size);
    std::free(stream);
    return size;
}
#endif

struct StreamCase {
    std::string Name;
    Bytes Input;
};

std::vector<StreamCase> StreamCases() {
    std::vector<StreamCase> cases;
    cases.push_back({"Empty", {}});
    cases.push_back({"OneByte", {0x42}});
    cases.push_back({"ThreeBytes", {1, 1, 1}});
    cases.push_back({"LongRunOfZeros", Bytes(100000, 0)});
    // More than a stored block holds, so the stored chunks and their ends are exercised.
    cases.push_back({"RandomBeyondOneStoredBlock", RandomBytes(70000, 7)});
    cases.push_back({"SmallSprite", SpriteRows(24, 20, 40)});
    cases.push_back({"SpriteSheet", SpriteRows(256, 96, 700)});
    // Random stretches between sprite rows: blocks of very different codes.
    Bytes mixed = SpriteRows(128, 64, 300);
    const Bytes noise = RandomBytes(20000, 11);
    mixed.insert(mixed.begin() + 10000, noise.begin(), noise.end());
    cases.push_back({"SpriteWithNoise", mixed});
    // Past one part of the parser, with matches that reach back across the boundary: noise
    // of a few symbols, which parses quickly, around sprite rows that straddle it.
    Bytes parts(1000000 - 20000);
    std::mt19937 random(13);
    for (uint8_t& b : parts)
        b = static_cast<uint8_t>(random() % 16);
    const Bytes rows = SpriteRows(64, 40, 150);
    for (int copy = 0; copy < 4; ++copy)
        parts.insert(parts.end(), rows.begin(), rows.end());
    cases.push_back({"TwoParts", parts});
    // Two symbols at random offer matches at many distances, some six or seven runs a position: a
    // part ends early where its table would grow past its bound, and the next goes on.
    Bytes dense(500000);
    for (uint8_t& b : dense)
        b = static_cast<uint8_t>(random() % 2);
    cases.push_back({"PartsEndedByTheirRuns", dense});
    return cases;
}

class ThoroughDeflateRoundTrip : public testing::TestWithParam<StreamCase> {};

TEST_P(ThoroughDeflateRoundTrip, ZlibInflatesTheInputWithAndWithoutBlocks) {
    const Bytes& input = GetParam().Input;
    for (const bool split : {false, true}) {
        Bytes stream;
        DeflateThoroughly(input.data(), input.size(), 2, split, stream);
        Bytes back;
        ASSERT_TRUE(InflateRaw(stream, input.size(), back)) << "split " << split;
        EXPECT_TRUE(back == input) << "split " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ThoroughDeflateRoundTrip, testing::ValuesIn(StreamCases()),
                         [](const testing::TestParamInfo<StreamCase>& param) {
                             return param.param.Name;
                         });

TEST(ThoroughDeflate, ZlibStreamCarriesTheChecksumOfTheInput) {
    const Bytes input = SpriteRows(64, 40, 120);
    Bytes stream;
    CompressThoroughly(input.data(), input.size(), ThoroughSearch{.Iterations = 3}, stream);
    Bytes back(input.size());
    uLongf size = back.size();
    ASSERT_EQ(uncompress(back.data(), &size, stream.data(), stream.size()), Z_OK);
    EXPECT_EQ(size, input.size());
    EXPECT_TRUE(back == input);
}

// zopfli's own search is the yardstick: the streams must come out within a few bytes in a
// thousand of its, never far off.
TEST(ThoroughDeflate, StaysAsSmallAsZopfliOnSprites) {
#if !QX_HAVE_ZOPFLI
    GTEST_SKIP() << "zopfli is not installed; nothing to weigh the streams against";
#else
    struct Sprite {
        uint32_t Width, Height, Colours;
    };
    for (const Sprite sprite : {Sprite{32, 32, 60}, Sprite{200, 120, 900}, Sprite{400, 90, 250}}) {
        const Bytes input = SpriteRows(sprite.Width, sprite.Height, sprite.Colours);
        Bytes ours;
        CompressThoroughly(input.data(), input.size(), ThoroughSearch{.Iterations = 5}, ours);
        const size_t zopfli = ZopfliZlibSize(input, 5);
        EXPECT_LE(ours.size(), zopfli + zopfli / 200 + 8) << sprite.Width << "x" << sprite.Height;
    }
#endif
}

TEST(ThoroughDeflate, IncompressibleInputGrowsOnlyByStoredBlockHeaders) {
    const Bytes input = RandomBytes(200000, 3);
    Bytes stream;
    DeflateThoroughly(input.data(), input.size(), 1, true, stream);
    // Four stored blocks of five header bytes each, and at most one byte of padding before.
    EXPECT_LE(stream.size(), input.size() + 4 * 5 + 1);
}

// Brute force over the window: the longest match at every position, and the nearest distance
// that gives it.
struct Longest {
    size_t Length = 0;
    size_t Distance = 0;
};

Longest LongestMatchAt(const Bytes& data, size_t pos) {
    Longest best;
    const size_t limit = std::min<size_t>(258, data.size() - pos);
    for (size_t distance = 1; distance <= std::min<size_t>(pos, 32767); ++distance) {
        size_t length = 0;
        while (length < limit && data[pos - distance + length] == data[pos + length])
            ++length;
        if (length > best.Length)
            best = {length, distance};
    }
    if (best.Length < 3)
        best = {};
    return best;
}

TEST(MatchTree, FindsTheLongestAndNearestMatchAtEveryPosition) {
    // Few symbols, so that matches of every length and many distances occur.
    std::mt19937 random(5);
    Bytes data(6000);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(random() % 3);
    const Bytes sprite = SpriteRows(16, 8, 20);
    data.insert(data.begin() + 3000, sprite.begin(), sprite.end());
    data.insert(data.end(), sprite.begin(), sprite.end());

    const MatchTable table(data.data(), 0, data.size());
    for (size_t pos = 0; pos < data.size(); ++pos) {
        const Longest expected = LongestMatchAt(data, pos);
        ASSERT_EQ(table.Longest(pos), expected.Length) << "at " << pos;
        if (expected.Length == 0)
            continue;
        ASSERT_EQ(table.DistanceFor(pos, expected.Length), expected.Distance) << "at " << pos;
        // Every shorter length on offer is a real match, if not always the nearest.
        for (size_t length = 3; length <= expected.Length; ++length) {
            const size_t distance = table.DistanceFor(pos, length);
            ASSERT_TRUE(distance >= 1 && distance <= pos) << "at " << pos << " length " << length;
            ASSERT_TRUE(std::equal(data.begin() + static_cast<ptrdiff_t>(pos - distance),
                                   data.begin() + static_cast<ptrdiff_t>(pos - distance + length),
                                   data.begin() + static_cast<ptrdiff_t>(pos)))
                << "at " << pos << " length " << length;
        }
    }
}

TEST(MatchTree, ATableOfBoundedRunsEndsEarlyWithTheSameRuns) {
    std::mt19937 random(9);
    Bytes data(60000);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(random() % 3);
    const MatchTable whole(data.data(), 1000, data.size());
    size_t runs = 0;
    for (size_t pos = 1000; pos < data.size(); ++pos)
        runs += whole.At(pos).size();
    // More runs than a piece of the table holds, so that the runs are read across pieces.
    ASSERT_GT(runs, 3 * MatchTable::kPieceRuns);
    EXPECT_EQ(whole.End(), data.size());

    const MatchTable bounded(data.data(), 1000, data.size(), runs / 2);
    ASSERT_GT(bounded.End(), 1000U);
    ASSERT_LT(bounded.End(), data.size());
    size_t kept = 0;
    for (size_t pos = 1000; pos < bounded.End(); ++pos) {
        const std::span<const MatchRun> a = whole.At(pos);
        const std::span<const MatchRun> b = bounded.At(pos);
        ASSERT_EQ(a.size(), b.size()) << "at " << pos;
        for (size_t r = 0; r < a.size(); ++r) {
            ASSERT_EQ(a[r].End, b[r].End) << "at " << pos;
            ASSERT_EQ(a[r].Distance, b[r].Distance) << "at " << pos;
        }
        kept += b.size();
    }
    EXPECT_LE(kept, runs / 2);
    // It ends only where the next position's runs could pass the bound.
    EXPECT_GT(kept + 64, runs / 2);
}

// The bytes a store of one block stands for, decoded after the bytes before the block.
Bytes Replay(const Bytes& data, size_t begin, const SymbolStore& store) {
    Bytes out(data.begin(), data.begin() + static_cast<ptrdiff_t>(begin));
    for (size_t i = 0; i < store.Size(); ++i) {
        if (store[i].IsLiteral()) {
            out.push_back(static_cast<uint8_t>(store[i].LitLen));
            continue;
        }
        for (size_t k = 0; k < store[i].LitLen; ++k)
            out.push_back(out[out.size() - store[i].Distance]);
    }
    return Bytes(out.begin() + static_cast<ptrdiff_t>(begin), out.end());
}

TEST(OptimalParse, EveryParseCoversItsBlockAndNoMore) {
    Bytes data = SpriteRows(40, 30, 90);
    data.insert(data.end(), 3000, 9);
    const MatchTable table(data.data(), 0, data.size());
    // A block that ends inside a run, where the table's matches reach past it.
    const size_t begin = 2000;
    const size_t end = data.size() - 1500;
    const ParseBlock block{data.data(), &table, begin, end};
    const Bytes expected(data.begin() + begin, data.begin() + static_cast<ptrdiff_t>(end));
    for (int kind = 0; kind < 3; ++kind) {
        SymbolStore store(data.data(), begin);
        if (kind == 0)
            ParseGreedily(block, store);
        if (kind == 1)
            ParseForFixedCodes(block, store);
        if (kind == 2)
            ParseOptimally(block, 4, store);
        EXPECT_TRUE(Replay(data, begin, store) == expected) << "parse " << kind;
    }
}

size_t CodeBits(const std::vector<size_t>& counts, const std::vector<unsigned>& lengths) {
    return std::inner_product(counts.begin(), counts.end(), lengths.begin(), size_t{0});
}

size_t KraftSum(const std::vector<unsigned>& lengths, unsigned maxBits) {
    size_t sum = 0;
    for (const unsigned length : lengths) {
        if (length != 0)
            sum += size_t{1} << (maxBits - length);
    }
    return sum;
}

TEST(HuffmanLengths, OptimalCodeLengthsMatchPackageMergeAndKeepTheLimit) {
    std::mt19937 random(17);
    std::vector<std::vector<size_t>> tables;
    for (int t = 0; t < 20; ++t) {
        std::vector<size_t> counts(288);
        for (size_t& c : counts)
            c = random() % 4 == 0 ? 0 : random() % (1 + t * 50);
        tables.push_back(counts);
    }
    // Fibonacci counts make an unlimited Huffman code far deeper than 15 bits.
    std::vector<size_t> fibonacci(30);
    fibonacci[0] = fibonacci[1] = 1;
    for (size_t i = 2; i < fibonacci.size(); ++i)
        fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    tables.push_back(fibonacci);
    tables.push_back(std::vector<size_t>(19, 0));
    tables.push_back({0, 0, 5, 0});

    for (const std::vector<size_t>& counts : tables) {
        std::vector<unsigned> ours(counts.size());
        std::vector<unsigned> packageMerge(counts.size());
        OptimalCodeLengths(counts.data(), counts.size(), 15, ours.data());
#if QX_HAVE_ZOPFLI_PACKAGE_MERGE
        ZopfliLengthLimitedCodeLengths(counts.data(), static_cast<int>(counts.size()), 15,
                                       packageMerge.data());
#else
        LengthLimitedCodeLengths(counts.data(), counts.size(), 15, packageMerge.data());
#endif
        EXPECT_EQ(CodeBits(counts, ours), CodeBits(counts, packageMerge));
        const size_t used = static_cast<size_t>(
            std::count_if(counts.begin(), counts.end(), [](size_t c) { return c != 0; }));
        for (size_t s = 0; s < counts.size(); ++s) {
            EXPECT_LE(ours[s], 15u);
            EXPECT_EQ(ours[s] != 0, counts[s] != 0) << "symbol " << s;
        }
        if (used >= 2) {
            EXPECT_EQ(KraftSum(ours, 15), size_t{1} << 15) << "a complete code";
        }
    }
}

TEST(RunFriendlyCounts, EvensOutStretchesAndKeepsEveryUsedSymbol) {
    std::vector<size_t> counts = {40, 41, 39, 40, 42, 0, 0, 0, 0, 0, 3, 0, 2, 3, 1, 500, 7};
    const std::vector<size_t> before = counts;
    EvenOutCounts(counts.data(), counts.size(), 2, 3);
    // The first stretch takes its mean.
    EXPECT_EQ(std::vector<size_t>(counts.begin(), counts.begin() + 5), std::vector<size_t>(5, 40));
    // The run of five zeros stays, and every used symbol keeps a count.
    for (size_t s = 5; s < 10; ++s)
        EXPECT_EQ(counts[s], 0u);
    for (size_t s = 0; s < counts.size(); ++s) {
        if (before[s] != 0) {
            EXPECT_NE(counts[s], 0u) << "symbol " << s;
        }
    }
    // A lone zero inside a stretch of small counts gets a count, so the lengths run on.
    EXPECT_NE(counts[11], 0u);
    EXPECT_EQ(counts[15], 500u);
}

TEST(BlockSplit, CutsWhereTheSymbolsChange) {
    // Sprite rows, then noise: the two want very different codes.
    Bytes data = SpriteRows(64, 64, 100);
    const Bytes noise = RandomBytes(16000, 23);
    const size_t boundary = data.size();
    data.insert(data.end(), noise.begin(), noise.end());
    const MatchTable table(data.data(), 0, data.size());
    SymbolStore greedy(data.data(), 0);
    ParseGreedily({data.data(), &table, 0, data.size()}, greedy);

    const std::vector<size_t> cuts = SplitIntoBlocks(greedy, 15);
    ASSERT_FALSE(cuts.empty());
    EXPECT_LE(cuts.size(), 14u);
    EXPECT_TRUE(std::is_sorted(cuts.begin(), cuts.end()));
    const std::vector<size_t> positions = BytePositionsOf(greedy, cuts);
    const bool nearBoundary = std::any_of(positions.begin(), positions.end(), [&](size_t p) {
        return p + 2000 > boundary && p < boundary + 2000;
    });
    EXPECT_TRUE(nearBoundary);

    double apart = 0;
    size_t from = 0;
    for (const size_t cut : cuts) {
        apart += EstimateBlockBits(greedy, from, cut);
        from = cut;
    }
    apart += EstimateBlockBits(greedy, from, greedy.Size());
    EXPECT_LT(apart, EstimateBlockBits(greedy, 0, greedy.Size()));
}

}  // namespace
