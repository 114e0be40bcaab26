// Our deflate tables, canonical codes and length-limited code lengths against zopfli's, where
// its internal headers are installed: the thorough search's choices, and so its bytes, follow
// from these exactly, so they must agree symbol for symbol, not only in cost.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "optimize/OptimizeTestSupport.h"
#include "png/optimize/CanonicalCodes.h"
#include "png/optimize/DeflateFormat.h"
#include "png/optimize/DynamicBlockSize.h"
#include "png/optimize/LengthLimitedCodes.h"
#include "png/optimize/MatchTree.h"
#include "png/optimize/OptimalParse.h"
#include "png/optimize/SymbolCounts.h"
#include "png/optimize/SymbolStore.h"
#include "support/LibpngReader.h"

#if QX_HAVE_ZOPFLI && __has_include(<zopfli/katajainen.h>) && __has_include(<zopfli/symbols.h>) && \
    __has_include(<zopfli/tree.h>) && __has_include(<zopfli/deflate.h>) &&               \
    __has_include(<zopfli/lz77.h>)
// Defined as 1 or 0 in either case, because it is used both in #if and in the ordinary if of
// SKIP_WITHOUT_ZOPFLI. The headers are C, hence the extern "C" around them.
#define QX_HAVE_ZOPFLI_INTERNALS 1
extern "C" {
#include <zopfli/deflate.h>
#include <zopfli/katajainen.h>
#include <zopfli/lz77.h>
#include <zopfli/symbols.h>
#include <zopfli/tree.h>
}
#else
#define QX_HAVE_ZOPFLI_INTERNALS 0
#endif

namespace {

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body. The
// code after it still needs its own #if, since zopfli's names do not compile without the headers.
#define SKIP_WITHOUT_ZOPFLI()      \
    if (!QX_HAVE_ZOPFLI_INTERNALS) \
    GTEST_SKIP() << "zopfli's internal headers are not installed; nothing to compare with"

using Counts = std::vector<size_t>;
using testsupport::Bytes;

// Tables of counts of the kinds the optimiser meets: sparse and dense, flat and steep, counts
// up to a megabyte's worth of symbols, and Fibonacci counts, whose unlimited codes run far
// past the limit. All stay under 2^22, past which zopfli's sort of the leaves goes wrong.
std::vector<Counts> CountTables(size_t n, uint32_t seed, int tables) {
    // The generator's sequence is fixed by the C++ standard, and plain remainders are used instead
    // of library distributions, so a seed gives the same tables everywhere and a failing table can
    // be found again by its number.
    std::mt19937 random(seed);
    std::vector<Counts> all;
    for (int t = 0; t < tables; ++t) {
        Counts counts(n);
        // One symbol in this many gets a zero count. At 1 every symbol does, which gives the table
        // where nothing is used; at 6 about five in six are used.
        const uint32_t zeroOneIn = 1 + random() % 6;
        const uint32_t scale = 1u << (random() % 21);
        const bool steep = random() % 2 == 0;
        for (size_t s = 0; s < n; ++s) {
            if (random() % zeroOneIn == 0)
                continue;
            const uint32_t c = 1 + random() % scale;
            // The divisor climbs from 1 to 37 and starts over, so large and small counts alternate
            // along the alphabet. The added 1 keeps a symbol that was chosen as used from falling
            // to 0.
            counts[s] = steep ? 1 + c / (1 + static_cast<uint32_t>(s % 37)) : c;
        }
        all.push_back(counts);
    }
    // An unlimited Huffman code over k Fibonacci counts can reach k - 1 bits, so 32 of them ask
    // for 31 where the limit is 15. The largest count, 2178309, stays below 2^22.
    for (size_t len = 3; len <= std::min<size_t>(n, 32); ++len) {
        Counts fibonacci(n);
        size_t a = 1;
        size_t b = 1;
        for (size_t s = 0; s < len; ++s) {
            // The step of 7 scatters the counts over the alphabet. It shares no factor with the
            // sizes in kAlphabets, and len is at most n, so no slot is hit twice.
            fibonacci[(s * 7) % n] += a;
            const size_t next = a + b;
            a = b;
            b = next;
        }
        all.push_back(fibonacci);
    }
    // Equal counts leave everything to the tie-breaking, where two correct methods could most
    // easily differ.
    Counts equal(n, 5);
    all.push_back(equal);
    // Only the two ends and the middle of the alphabet are used, with a tie between the ends.
    Counts few(n);
    few[n - 1] = 3;
    few[0] = 3;
    few[n / 2] = 1;
    all.push_back(few);
    return all;
}

TEST(DeflateFormat, SymbolsAndExtraBitsMatchZopflisTables) {
    SKIP_WITHOUT_ZOPFLI();
#if QX_HAVE_ZOPFLI_INTERNALS
    // The loops cover every length and every distance that deflate can express, so the tables are
    // compared in full, not sampled.
    for (int length = 3; length <= 258; ++length) {
        const auto l = static_cast<size_t>(length);
        ASSERT_EQ(LengthSymbol(l), static_cast<unsigned>(ZopfliGetLengthSymbol(length))) << length;
        ASSERT_EQ(LengthExtraBits(l), static_cast<unsigned>(ZopfliGetLengthExtraBits(length)));
        ASSERT_EQ(LengthExtraValue(l),
                  static_cast<unsigned>(ZopfliGetLengthExtraBitsValue(length)));
    }
    for (int symbol = 257; symbol <= 285; ++symbol) {
        ASSERT_EQ(LengthSymbolExtraBits(static_cast<size_t>(symbol)),
                  static_cast<unsigned>(ZopfliGetLengthSymbolExtraBits(symbol)));
    }
    for (int distance = 1; distance <= 32768; ++distance) {
        const auto d = static_cast<size_t>(distance);
        ASSERT_EQ(DistanceSymbol(d), static_cast<unsigned>(ZopfliGetDistSymbol(distance)));
        ASSERT_EQ(DistanceExtraBits(d), static_cast<unsigned>(ZopfliGetDistExtraBits(distance)));
        ASSERT_EQ(DistanceExtraValue(d),
                  static_cast<unsigned>(ZopfliGetDistExtraBitsValue(distance)));
    }
    for (int symbol = 0; symbol < 30; ++symbol) {
        ASSERT_EQ(DistanceSymbolExtraBits(static_cast<size_t>(symbol)),
                  static_cast<unsigned>(ZopfliGetDistSymbolExtraBits(symbol)));
    }
#endif
}

// RFC 1951's own example (3.2.2): lengths (3, 3, 3, 3, 3, 2, 4, 4) give these codes.
TEST(CanonicalCodes, FollowTheFormatsExample) {
    // One code has 2 bits, five have 3 and two have 4. The 2-bit code is 0, the 3-bit ones start
    // at (0 + 1) * 2 = 2 and run to 6, the 4-bit ones start at (2 + 5) * 2 = 14.
    const std::vector<unsigned> lengths = {3, 3, 3, 3, 3, 2, 4, 4};
    std::vector<unsigned> codes(lengths.size());
    AssignCanonicalCodes(lengths.data(), lengths.size(), 4, codes.data());
    EXPECT_EQ(codes, (std::vector<unsigned>{2, 3, 4, 5, 6, 0, 14, 15}));
}

struct Alphabet {
    size_t Symbols;
    unsigned MaxBits;
};

// The first three are deflate's own: literals and lengths, distances, and code lengths. With 286
// symbols 9 bits is the tightest limit that can work, as 2^8 is only 256; with 4 symbols a limit
// of 15 never binds.
constexpr Alphabet kAlphabets[] = {{288, 15}, {32, 15}, {19, 7}, {286, 9}, {4, 15}};

TEST(LengthLimitedCodes, SameLengthsAndCodesAsZopfli) {
    SKIP_WITHOUT_ZOPFLI();
#if QX_HAVE_ZOPFLI_INTERNALS
    size_t compared = 0;
    for (const Alphabet alphabet : kAlphabets) {
        for (const Counts& counts : CountTables(alphabet.Symbols, 31 + alphabet.MaxBits, 400)) {
            // 99 is beyond any limit, so an entry that only one side fills in shows up as a
            // difference.
            std::vector<unsigned> ours(counts.size(), 99);
            std::vector<unsigned> theirs(counts.size(), 99);
            LengthLimitedCodeLengths(counts.data(), counts.size(), alphabet.MaxBits, ours.data());
            ASSERT_EQ(
                ZopfliLengthLimitedCodeLengths(counts.data(), static_cast<int>(counts.size()),
                                               static_cast<int>(alphabet.MaxBits), theirs.data()),
                0);
            ASSERT_EQ(ours, theirs) << alphabet.Symbols << " symbols, table " << compared;
            std::vector<unsigned> ourCodes(counts.size());
            std::vector<unsigned> theirCodes(counts.size());
            AssignCanonicalCodes(ours.data(), ours.size(), alphabet.MaxBits, ourCodes.data());
            ZopfliLengthsToSymbols(theirs.data(), theirs.size(), alphabet.MaxBits,
                                   theirCodes.data());
            ASSERT_EQ(ourCodes, theirCodes);
            ++compared;
        }
    }
    // Five alphabets with 400 random tables each make 2000, and the Fibonacci, equal and sparse
    // tables come on top.
    EXPECT_GT(compared, 2000u);
#endif
}

// Needs no zopfli, so it checks the lengths on their own terms wherever the tests run.
TEST(LengthLimitedCodes, KeepTheLimitAndMakeACompleteCode) {
    for (const Alphabet alphabet : kAlphabets) {
        for (const Counts& counts : CountTables(alphabet.Symbols, 7, 50)) {
            std::vector<unsigned> lengths(counts.size());
            LengthLimitedCodeLengths(counts.data(), counts.size(), alphabet.MaxBits,
                                     lengths.data());
            uint64_t kraft = 0;
            size_t used = 0;
            for (size_t s = 0; s < counts.size(); ++s) {
                ASSERT_EQ(lengths[s] != 0, counts[s] != 0);
                ASSERT_LE(lengths[s], alphabet.MaxBits);
                if (lengths[s] != 0) {
                    // The Kraft sum in whole numbers, scaled by 2^MaxBits. Under a limit of 15,
                    // lengths 1, 2, 2 add 16384 + 8192 + 8192 = 32768 = 2^15: every bit pattern is
                    // spoken for.
                    kraft += uint64_t{1} << (alphabet.MaxBits - lengths[s]);
                    ++used;
                }
            }
            // A lone symbol still gets a length above 0 and so leaves at least half of the code
            // space free; only two or more can fill it.
            if (used >= 2) {
                EXPECT_EQ(kraft, uint64_t{1} << alphabet.MaxBits);
            }
        }
    }
}

// One LZ77 symbol, as both sides store it.
struct Symbol {
    // A literal byte when Distance is 0, otherwise the length of a match.
    uint16_t LitLen = 0;
    uint16_t Distance = 0;
};

SymbolCounts CountsOf(const std::vector<Symbol>& symbols) {
    SymbolCounts counts;
    for (const Symbol& symbol : symbols) {
        if (symbol.Distance == 0) {
            ++counts.Literals[symbol.LitLen];
        } else {
            ++counts.Literals[LengthSymbol(symbol.LitLen)];
            ++counts.Distances[DistanceSymbol(symbol.Distance)];
        }
    }
    // Set rather than counted: a block ends with exactly one such symbol, which the parse does not
    // hold. An empty range therefore still has one symbol.
    counts.Literals[kEndOfBlock] = 1;
    return counts;
}

// Parses of random kinds: few or many literals, short or long matches, near or far.
std::vector<std::vector<Symbol>> RandomParses(uint32_t seed, int parses) {
    std::mt19937 random(seed);
    std::vector<std::vector<Symbol>> all;
    for (int p = 0; p < parses; ++p) {
        // Half of the parses are short, and a size of 0 is possible.
        const size_t size = random() % 2 == 0 ? random() % 900 : random() % 40000;
        // A symbol is a match once in this many: 1 gives nothing but matches, 10 about nine
        // literals in ten.
        const uint32_t literalsIn = 1 + random() % 10;
        const uint32_t byteRange = 1 + random() % 256;
        const uint32_t longest = 3 + random() % 256;
        const uint32_t farthest = 1 + random() % 32768;
        std::vector<Symbol> symbols;
        for (size_t i = 0; i < size; ++i) {
            if (random() % literalsIn != 0) {
                symbols.push_back({static_cast<uint16_t>(random() % byteRange), 0});
            } else {
                // One match in three may be as long as longest, the others are 3 to 10. longest is
                // at most 258, so the sum never passes 3 + 255 = 258.
                const uint32_t length = 3 + random() % (random() % 3 == 0 ? longest - 2 : 8);
                const uint32_t distance = 1 + random() % (random() % 2 == 0 ? farthest : 64);
                symbols.push_back({static_cast<uint16_t>(std::min(length, 258u)),
                                   static_cast<uint16_t>(distance)});
            }
        }
        all.push_back(symbols);
    }
    return all;
}

// Rows as the optimiser hands them to deflate, each behind a filter-type byte.
Bytes RowsOf(const testsupport::LibpngPicture& picture) {
    Bytes rows;
    for (const Bytes& row : picture.rows) {
        rows.push_back(0);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

// Its only caller is compiled only with zopfli's headers, hence maybe_unused; the same holds for
// SymbolsOf.
[[maybe_unused]] std::vector<Bytes> RealInputs() {
    std::vector<Bytes> inputs;
    for (const char* name : {"basn6a08.png", "tbrn2c08.png", "tbwn3p08.png", "basn2c16.png",
                             "tp1n3p08.png", "f04n2c08.png"}) {
        testsupport::LibpngPicture picture;
        const std::string path = std::string(QX_TEST_DATA_DIR) + "/pngsuite/" + name;
        // A picture that is absent or cannot be decoded is passed over without a failure here; the
        // count of parses in the test below notices when too many are.
        if (std::filesystem::exists(path) &&
            testsupport::DecodeWithLibpng(testsupport::ReadFileBytes(path), picture)) {
            inputs.push_back(RowsOf(picture));
        }
    }
    for (const uint32_t colours : {20u, 300u, 2000u}) {
        const optimizetest::WordPicture sprite =
            optimizetest::SpritePicture(120, 80, colours, colours == 300);
        Bytes rows;
        for (uint32_t y = 0; y < sprite.Height; ++y) {
            // The filter-type byte runs through 0 to 4, but the pixels behind it are not filtered.
            rows.push_back(static_cast<uint8_t>(y % 5));
            for (uint32_t x = 0; x < sprite.Width; ++x) {
                for (int shift = 0; shift < 32; shift += 8)
                    rows.push_back(
                        static_cast<uint8_t>(sprite.Words[y * sprite.Width + x] >> shift));
            }
        }
        inputs.push_back(rows);
    }
    return inputs;
}

[[maybe_unused]] std::vector<Symbol> SymbolsOf(const SymbolStore& store) {
    std::vector<Symbol> symbols;
    for (size_t i = 0; i < store.Size(); ++i)
        symbols.push_back({store[i].LitLen, store[i].Distance});
    return symbols;
}

#if QX_HAVE_ZOPFLI_INTERNALS

double ZopfliDynamicBits(const std::vector<Symbol>& symbols) {
    // The store gets no data pointer, as the size of a dynamic block follows from the symbols
    // alone.
    ZopfliLZ77Store store;
    ZopfliInitLZ77Store(nullptr, &store);
    size_t pos = 0;
    for (const Symbol& symbol : symbols) {
        ZopfliStoreLitLenDist(symbol.LitLen, symbol.Distance, pos, &store);
        // zopfli wants the byte position of each symbol: a literal moves it by 1, a match by its
        // length.
        pos += symbol.Distance == 0 ? 1 : symbol.LitLen;
    }
    // The last argument is deflate's block type, 2 for dynamic codes.
    const double bits = ZopfliCalculateBlockSize(&store, 0, store.size, 2);
    ZopfliCleanLZ77Store(&store);
    return bits;
}
#endif

// The optimal parse compares its rounds by this figure, for less and for equal: it must be
// zopfli's to the bit, on random parses and on the parses of real and sprite-like rows.
TEST(DynamicBlockSize, SameBitsAsZopflisBlockSize) {
    SKIP_WITHOUT_ZOPFLI();
#if QX_HAVE_ZOPFLI_INTERNALS
    std::vector<std::vector<Symbol>> parses = RandomParses(3, 300);
    for (const Bytes& input : RealInputs()) {
        const MatchTable table(input.data(), 0, input.size());
        const ParseBlock block{input.data(), &table, 0, input.size()};
        for (int kind = 0; kind < 3; ++kind) {
            // Parsers append to the store, so each of the three kinds gets a new one.
            SymbolStore store(input.data(), 0);
            if (kind == 0)
                ParseGreedily(block, store);
            if (kind == 1)
                ParseForFixedCodes(block, store);
            if (kind == 2)
                ParseOptimally(block, 3, store);
            parses.push_back(SymbolsOf(store));
        }
    }
    // 300 random parses plus 3 for each input: the three sprites alone give 309, so passing 320
    // takes at least four of the six PNG files.
    EXPECT_GT(parses.size(), 320u);
    for (size_t p = 0; p < parses.size(); ++p) {
        // Both sides get the same list of symbols, so only the computation of the size can make
        // them differ.
        const double ours = DynamicBlockBits(CountsOf(parses[p]));
        ASSERT_EQ(ours, ZopfliDynamicBits(parses[p]))
            << "parse " << p << " of " << parses[p].size() << " symbols";
    }
#endif
}

// The running counts the block splitter reads must give every range's counts and bytes as a
// plain count of the range does: ranges short and long, at and across the marks.
TEST(SymbolStore, RangesCountAndMeasureAsTheirSymbols) {
    for (const std::vector<Symbol>& parse : RandomParses(9, 12)) {
        // The symbols describe no real bytes, so one dummy byte will do. Starting at 1000 instead
        // of 0 exposes positions that leave out the store's start.
        const Bytes data(1, 0);
        SymbolStore store(data.data(), 1000);
        std::vector<size_t> positions;
        size_t position = 1000;
        for (const Symbol& symbol : parse) {
            positions.push_back(position);
            if (symbol.Distance == 0) {
                store.AddLiteral(static_cast<uint8_t>(symbol.LitLen));
            } else {
                store.AddMatch(symbol.LitLen, symbol.Distance);
            }
            position += symbol.Distance == 0 ? 1 : symbol.LitLen;
        }
        // One entry past the last symbol, so positions[end] is valid when a range runs to the end
        // of the parse.
        positions.push_back(position);
        ASSERT_EQ(store.Size(), parse.size());
        // Built only after the last symbol is added, as it counts what the store holds.
        const RangeCounter counter(store);
        std::mt19937 random(static_cast<uint32_t>(parse.size()));
        for (int r = 0; r < 60 && !parse.empty(); ++r) {
            size_t first = random() % (parse.size() + 1);
            size_t end = random() % (parse.size() + 1);
            // A random start is rarely a multiple of 256, so one range in four is moved down to
            // one. After the swap this may be the range's end instead.
            if (r % 4 == 0)
                first = (first / 256) * 256;
            // Equal bounds are kept: the empty range must count nothing but the end of block, and
            // measure 0 bytes.
            if (first > end)
                std::swap(first, end);
            const std::vector<Symbol> range(parse.begin() + static_cast<ptrdiff_t>(first),
                                            parse.begin() + static_cast<ptrdiff_t>(end));
            const SymbolCounts expected = CountsOf(range);
            const SymbolCounts counted = counter.Count(first, end);
            ASSERT_EQ(counted.Literals, expected.Literals) << first << "-" << end;
            ASSERT_EQ(counted.Distances, expected.Distances) << first << "-" << end;
            ASSERT_EQ(CountSymbols(store, first, end).Literals, expected.Literals);
            ASSERT_EQ(store.PositionOf(first), positions[first]);
            ASSERT_EQ(store.BytesIn(first, end), positions[end] - positions[first]);
        }
    }
}

}  // namespace
