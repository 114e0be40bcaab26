#include "png/optimize/OptimalParse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "png/optimize/DeflateFormat.h"
#include "png/optimize/DynamicBlockSize.h"
#include "png/optimize/SymbolCounts.h"

namespace {

constexpr size_t kMinLength = kMinMatch;
constexpr size_t kMaxLength = kMaxMatch;
constexpr size_t kFarDistance = 1024;

// What each symbol costs in bits, extra bits included.
struct Prices {
    std::array<float, 256> Literal{};
    std::array<float, kMaxLength + 1> Length{};
    std::array<float, kDistanceAlphabet> DistanceSymbol{};

    float Distance(size_t distance) const {
        return DistanceSymbol[::DistanceSymbol(distance)] +
               static_cast<float>(DistanceExtraBits(distance));
    }
};

void PriceLengths(const double* literalLengthBits, Prices& prices) {
    for (size_t length = kMinLength; length <= kMaxLength; ++length) {
        prices.Length[length] =
            static_cast<float>(literalLengthBits[LengthSymbol(length)] + LengthExtraBits(length));
    }
}

Prices FixedPrices() {
    std::array<double, kLiteralLengthAlphabet> bits{};
    for (size_t s = 0; s < kLiteralLengthAlphabet; ++s)
        bits[s] = FixedLiteralLengthBits(s);
    Prices prices;
    for (size_t c = 0; c < 256; ++c)
        prices.Literal[c] = static_cast<float>(bits[c]);
    PriceLengths(bits.data(), prices);
    prices.DistanceSymbol.fill(kFixedDistanceBits);
    return prices;
}

struct Counts {
    std::array<double, kLiteralLengthAlphabet> LiteralLength{};
    std::array<double, kDistanceAlphabet> Distance{};
};

Counts CountsOf(const SymbolCounts& symbols) {
    Counts counts;
    std::copy(symbols.Literals.begin(), symbols.Literals.end(), counts.LiteralLength.begin());
    std::copy(symbols.Distances.begin(), symbols.Distances.end(), counts.Distance.begin());
    return counts;
}

// Bits of each symbol at the counts' frequencies, -log2(p); unused symbols cost as much as
// the rarest possible one.
template <size_t N>
std::array<double, N> EntropyOf(const std::array<double, N>& counts) {
    double sum = 0;
    for (const double c : counts)
        sum += c;
    std::array<double, N> bits{};
    const double log2Sum = sum > 0 ? std::log2(sum) : 0;
    for (size_t s = 0; s < N; ++s) {
        bits[s] = counts[s] > 0 ? log2Sum - std::log2(counts[s]) : log2Sum;
    }
    return bits;
}

Prices PricesOf(const Counts& counts) {
    const std::array<double, kLiteralLengthAlphabet> literalLength =
        EntropyOf(counts.LiteralLength);
    const std::array<double, kDistanceAlphabet> distance = EntropyOf(counts.Distance);
    Prices prices;
    for (size_t c = 0; c < 256; ++c)
        prices.Literal[c] = static_cast<float>(literalLength[c]);
    PriceLengths(literalLength.data(), prices);
    for (size_t s = 0; s < kDistanceAlphabet; ++s)
        prices.DistanceSymbol[s] = static_cast<float>(distance[s]);
    return prices;
}

// A parse of a block as its steps from the start: 1 for a literal, else the length of a match
// at the nearest distance that offers it, the distance every parse here takes. Two bytes a
// symbol, where a store takes four: the rounds keep their parses so.
using Steps = std::vector<uint16_t>;

SymbolCounts CountSteps(const ParseBlock& block, const Steps& steps) {
    SymbolCounts counts;
    size_t pos = block.Begin;
    for (const uint16_t step : steps) {
        if (step == 1) {
            ++counts.Literals[block.Data[pos]];
        } else {
            ++counts.Literals[LengthSymbol(step)];
            ++counts.Distances[DistanceSymbol(block.Matches->DistanceFor(pos, step))];
        }
        pos += step;
    }
    counts.Literals[kEndOfBlock] = 1;
    return counts;
}

void StoreSteps(const ParseBlock& block, const Steps& steps, SymbolStore& store) {
    size_t pos = block.Begin;
    for (const uint16_t step : steps) {
        if (step == 1) {
            store.AddLiteral(block.Data[pos]);
        } else {
            store.AddMatch(step, block.Matches->DistanceFor(pos, step));
        }
        pos += step;
    }
}

// The cheapest way to reach every position of the block from its start, one literal or one
// match at a time, and the step that reached it; then the steps back from the end.
class CheapestPath {
public:
    explicit CheapestPath(size_t size) : cost_(size + 1), step_(size + 1) {}

    void Find(const ParseBlock& block, const Prices& prices) {
        const size_t size = block.End - block.Begin;
        std::fill(cost_.begin(), cost_.end(), std::numeric_limits<float>::infinity());
        cost_[0] = 0;
        for (size_t i = 0; i < size; ++i) {
            const float here = cost_[i];
            const size_t pos = block.Begin + i;
            Relax(i + 1, here + prices.Literal[block.Data[pos]], 1);
            const size_t limit = std::min(kMaxLength, size - i);
            const std::span<const MatchRun> runs = block.Matches->At(pos);
            if (!runs.empty() && runs.back().End == kMaxLength && limit == kMaxLength) {
                // Inside a long repeat the longest match is the way on: shorter ones from here
                // would only land where the next positions' own matches lead. Weighing all 256
                // lengths at every byte of a large transparent sheet took seconds.
                Relax(i + kMaxLength,
                      here + prices.Distance(runs.back().Distance) + prices.Length[kMaxLength],
                      kMaxLength);
                continue;
            }
            size_t from = kMinLength;
            for (const MatchRun& run : runs) {
                const size_t to = std::min<size_t>(run.End, limit);
                if (from > to)
                    break;
                const float withDistance = here + prices.Distance(run.Distance);
                for (size_t length = from; length <= to; ++length) {
                    Relax(i + length, withDistance + prices.Length[length], length);
                }
                from = to + 1;
            }
        }
    }

    // The steps of the cheapest path, first to last.
    void Trace(Steps& steps) const {
        steps.clear();
        for (size_t at = step_.size() - 1; at > 0; at -= step_[at])
            steps.push_back(step_[at]);
        std::reverse(steps.begin(), steps.end());
    }

private:
    void Relax(size_t to, float cost, size_t step) {
        if (cost < cost_[to]) {
            cost_[to] = cost;
            step_[to] = static_cast<uint16_t>(step);
        }
    }

    std::vector<float> cost_;
    std::vector<uint16_t> step_;
};

// Shakes the counts: about a third of them take the count of another symbol at random, as
// zopfli's squeeze does when its rounds stop gaining (its RandomizeStatFreqs).
template <size_t N>
void Shake(std::array<double, N>& counts, std::mt19937& random) {
    for (double& count : counts) {
        if ((random() >> 4) % 3 == 0)
            count = counts[random() % N];
    }
}

// Rounds before a parse that no longer changes is shaken out of its local minimum.
constexpr int kSteadyRounds = 5;

// Half of the last round's counts added to the new round's, as zopfli's squeeze weighs its
// rounds together once it has shaken them (its AddWeighedStatFreqs).
void Blend(Counts& counts, const Counts& last) {
    for (size_t s = 0; s < kLiteralLengthAlphabet; ++s)
        counts.LiteralLength[s] += last.LiteralLength[s] / 2;
    for (size_t s = 0; s < kDistanceAlphabet; ++s)
        counts.Distance[s] += last.Distance[s] / 2;
}

}  // namespace

void ParseGreedily(const ParseBlock& block, SymbolStore& store) {
    const MatchTable& matches = *block.Matches;
    struct Match {
        size_t Length = 0;
        size_t Distance = 0;
        // A far match pays more extra bits than a short one saves: past 1 KiB its distance
        // takes 9 or more, so it counts a byte shorter there.
        size_t Worth() const { return Distance > kFarDistance ? Length - 1 : Length; }
    };
    auto longestAt = [&](size_t pos) {
        const size_t length = std::min(matches.Longest(pos), block.End - pos);
        return length < kMinLength ? Match{} : Match{length, matches.DistanceFor(pos, length)};
    };
    Match here = block.Begin < block.End ? longestAt(block.Begin) : Match{};
    for (size_t pos = block.Begin; pos < block.End;) {
        const Match next = pos + 1 < block.End ? longestAt(pos + 1) : Match{};
        // A match is put off by a byte when the next position offers a clearly better one.
        if (here.Worth() < kMinLength || next.Worth() > here.Worth() + 1) {
            store.AddLiteral(block.Data[pos]);
            ++pos;
            here = next;
            continue;
        }
        store.AddMatch(here.Length, here.Distance);
        pos += here.Length;
        if (pos < block.End)
            here = longestAt(pos);
    }
}

void ParseForFixedCodes(const ParseBlock& block, SymbolStore& store) {
    static const Prices fixed = FixedPrices();
    CheapestPath path(block.End - block.Begin);
    path.Find(block, fixed);
    Steps steps;
    path.Trace(steps);
    StoreSteps(block, steps, store);
}

void ParseOptimally(const ParseBlock& block, int rounds, SymbolStore& store) {
    const size_t size = block.End - block.Begin;
    // Both hold at most a step a byte, taken at once (SymbolStore::Reserve).
    Steps best;
    best.reserve(size);
    {
        SymbolStore greedy(block.Data, block.Begin);
        greedy.Reserve(size);
        ParseGreedily(block, greedy);
        for (size_t i = 0; i < greedy.Size(); ++i)
            best.push_back(static_cast<uint16_t>(greedy[i].Bytes()));
    }
    SymbolCounts symbols = CountSteps(block, best);
    double bestBits = DynamicBlockBits(symbols);
    Counts counts = CountsOf(symbols);
    Counts bestCounts = counts;
    double lastBits = 0;
    bool shaken = false;
    // A fixed seed: the same input gives the same stream on every run and machine.
    std::mt19937 random(1);
    CheapestPath path(size);
    Steps current;
    current.reserve(size);
    for (int round = 0; round < rounds; ++round) {
        path.Find(block, PricesOf(counts));
        path.Trace(current);
        symbols = CountSteps(block, current);
        const double bits = DynamicBlockBits(symbols);
        Counts next = CountsOf(symbols);
        if (bits < bestBits) {
            bestBits = bits;
            bestCounts = counts;
            std::swap(current, best);
        }
        if (shaken) {
            // Once shaken, the prices move half as fast, so as not to swing back and forth.
            Blend(next, counts);
        }
        counts = next;
        if (round > kSteadyRounds && bits == lastBits) {
            counts = bestCounts;
            Shake(counts.LiteralLength, random);
            Shake(counts.Distance, random);
            shaken = true;
        }
        lastBits = bits;
    }
    StoreSteps(block, best, store);
}
