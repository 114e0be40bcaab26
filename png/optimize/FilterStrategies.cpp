#include "png/optimize/FilterStrategies.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "png/format/ForwardFilters.h"
#include "png/optimize/DeflateStreams.h"
#include "png/optimize/IncrementalFilters.h"

namespace {

constexpr int kFilterTypes = 5;

// --- Scores of a filtered row: lower is expected to compress better -----------------------

uint64_t MinSumScore(const uint8_t* row, size_t n) {
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        // The distance of the byte from 0 modulo 256, which is 0-128.
        const uint8_t b = row[i];
        sum += b < 128 ? b : 256u - b;
    }
    return sum;
}

// log2(x) for x >= 1 in fixed point with 16 fractional bits, by repeated squaring in
// integers, so that every machine computes the same scores.
uint64_t FixedLog2(uint64_t x) {
    const int top = 63 - __builtin_clzll(x);
    uint64_t result = static_cast<uint64_t>(top) << 16;
    // z is x / 2^top in fixed point with 31 fractional bits, in [1, 2).
    uint64_t z = top <= 31 ? x << (31 - top) : x >> (top - 31);
    for (int bit = 15; bit >= 0; --bit) {
        z = (z * z) >> 31;
        if (z >= (uint64_t{2} << 31)) {
            z >>= 1;
            result |= uint64_t{1} << bit;
        }
    }
    return result;
}

// c x log2(c) for the counts a row of up to kTableCounts bytes can have, made once.
constexpr size_t kTableCounts = 1 << 14;
const std::vector<uint64_t>& CountTimesLog2Table() {
    static const std::vector<uint64_t> table = [] {
        std::vector<uint64_t> values(kTableCounts + 1, 0);
        for (uint64_t c = 1; c <= kTableCounts; ++c) {
            values[c] = c * FixedLog2(c);
        }
        return values;
    }();
    return table;
}

uint64_t CountTimesLog2(uint64_t c) {
    return c <= kTableCounts ? CountTimesLog2Table()[c] : c * FixedLog2(c);
}

// n x the row's entropy in bits per byte: n log2 n - sum of c log2 c over the byte counts.
uint64_t EntropyScore(const uint8_t* row, size_t n) {
    // Four tables, each counting every fourth byte: a run of one byte value then updates four
    // counters in turn instead of waiting on one, which made this the optimiser's slowest
    // loop on sprites with wide runs of one colour.
    std::array<std::array<uint32_t, 256>, 4> counts{};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++counts[0][row[i]];
        ++counts[1][row[i + 1]];
        ++counts[2][row[i + 2]];
        ++counts[3][row[i + 3]];
    }
    for (; i < n; ++i) {
        ++counts[0][row[i]];
    }
    uint64_t spread = 0;
    for (size_t v = 0; v < 256; ++v) {
        const uint32_t c = counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v];
        spread += c > 1 ? CountTimesLog2(c) : 0;
    }
    return CountTimesLog2(n) - spread;
}

// Distinct pairs of neighbouring bytes; seen is 65536 bits of working memory.
uint64_t BigramScore(const uint8_t* row, size_t n, std::array<uint64_t, 1024>& seen) {
    seen.fill(0);
    uint64_t distinct = 0;
    for (size_t i = 1; i < n; ++i) {
        const uint32_t pair = static_cast<uint32_t>(row[i - 1]) << 8 | row[i];
        const uint64_t bit = uint64_t{1} << (pair & 63);
        uint64_t& word = seen[pair >> 6];
        distinct += (word & bit) ? 0 : 1;
        word |= bit;
    }
    return distinct;
}

// --- Strategies ---------------------------------------------------------------------------

class RowFilterer {
public:
    // Filters rows first to first + count - 1 of lines; out holds them from its start.
    RowFilterer(const Scanlines& lines, size_t stride, uint32_t first, uint32_t count,
                std::vector<uint8_t>& out)
        : lines_(lines),
          n_(lines.RowBytes),
          s_(stride),
          first_(first),
          count_(count),
          out_(out),
          zeros_(lines.RowBytes, 0) {
        out_.resize((n_ + 1) * count);
    }

    // Row i of the range, and the row above it in the image.
    const uint8_t* Raw(uint32_t i) const { return lines_.Row(first_ + i); }
    const uint8_t* Prev(uint32_t i) const {
        return first_ + i == 0 ? zeros_.data() : lines_.Row(first_ + i - 1);
    }
    uint8_t* OutRow(uint32_t i) { return out_.data() + static_cast<size_t>(i) * (n_ + 1); }

    void Fixed(int type) {
        for (uint32_t i = 0; i < count_; ++i) {
            uint8_t* out = OutRow(i);
            out[0] = static_cast<uint8_t>(type);
            FilterRowWithType(type, Raw(i), Prev(i), out + 1, n_, s_);
        }
    }

    // Every row gets the type whose filtered bytes score lowest; ties keep the lower type.
    template <typename Score>
    void ByScore(Score score) {
        std::vector<uint8_t> candidates(kFilterTypes * n_);
        for (uint32_t i = 0; i < count_; ++i) {
            int best = 0;
            uint64_t bestScore = 0;
            for (int type = 0; type < kFilterTypes; ++type) {
                uint8_t* candidate = candidates.data() + static_cast<size_t>(type) * n_;
                FilterRowWithType(type, Raw(i), Prev(i), candidate, n_, s_);
                const uint64_t value = score(candidate, n_);
                if (type == 0 || value < bestScore) {
                    best = type;
                    bestScore = value;
                }
            }
            uint8_t* out = OutRow(i);
            out[0] = static_cast<uint8_t>(best);
            std::memcpy(out + 1, candidates.data() + static_cast<size_t>(best) * n_, n_);
        }
    }

    // Each candidate row is written in place after the rows already chosen and compressed
    // together with the last of them; the smallest stream wins.
    void ByTrialCompression() {
        std::vector<uint8_t> scratch;
        const size_t rowWithType = n_ + 1;
        const size_t context = std::max<size_t>(kBruteContextBytes, rowWithType);
        for (uint32_t i = 0; i < count_; ++i) {
            uint8_t* out = OutRow(i);
            const size_t end = static_cast<size_t>(i) * rowWithType;
            const size_t begin = end > context ? end - context : 0;
            int best = 0;
            size_t bestSize = 0;
            for (int type = 0; type < kFilterTypes; ++type) {
                out[0] = static_cast<uint8_t>(type);
                FilterRowWithType(type, Raw(i), Prev(i), out + 1, n_, s_);
                const size_t size = CompressWithLibdeflate(
                    out_.data() + begin, end - begin + rowWithType, kBruteLevel, scratch);
                if (type == 0 || size < bestSize) {
                    best = type;
                    bestSize = size;
                }
            }
            out[0] = static_cast<uint8_t>(best);
            FilterRowWithType(best, Raw(i), Prev(i), out + 1, n_, s_);
        }
    }

private:
    // Enough of the rows before for deflate to find the matches a row would use, small enough
    // that five trials per row stay cheap.
    static constexpr size_t kBruteContextBytes = 4096;
    static constexpr int kBruteLevel = 1;

    const Scanlines& lines_;
    size_t n_;
    size_t s_;
    uint32_t first_;
    uint32_t count_;
    std::vector<uint8_t>& out_;
    std::vector<uint8_t> zeros_;
};

}  // namespace

void FilterRowWithType(int type, const uint8_t* raw, const uint8_t* prev, uint8_t* out, size_t n,
                       size_t s) {
    switch (type) {
        case 0:
            std::memcpy(out, raw, n);
            break;
        case 1:
            FilterRowSub(raw, out, n, s);
            break;
        case 2:
            FilterRowUp(raw, prev, out, n);
            break;
        case 3:
            FilterRowAverage(raw, prev, out, n, s);
            break;
        default:
            FilterRowPaeth(raw, prev, out, n, s);
            break;
    }
}

void FilterScanlines(const Scanlines& lines, size_t stride, FilterStrategy strategy,
                     std::vector<uint8_t>& out) {
    FilterScanlineRows(lines, stride, strategy, 0, lines.Height, out);
}

void FilterScanlineRows(const Scanlines& lines, size_t stride, FilterStrategy strategy,
                        uint32_t first, uint32_t count, std::vector<uint8_t>& out) {
    RowFilterer filterer(lines, stride, first, count, out);
    switch (strategy) {
        case FilterStrategy::None:
        case FilterStrategy::Sub:
        case FilterStrategy::Up:
        case FilterStrategy::Average:
        case FilterStrategy::Paeth:
            filterer.Fixed(static_cast<int>(strategy));
            break;
        case FilterStrategy::MinSum:
            filterer.ByScore(MinSumScore);
            break;
        case FilterStrategy::Entropy:
            filterer.ByScore(EntropyScore);
            break;
        case FilterStrategy::Bigrams: {
            std::array<uint64_t, 1024> seen;
            filterer.ByScore(
                [&seen](const uint8_t* row, size_t n) { return BigramScore(row, n, seen); });
            break;
        }
        case FilterStrategy::Brute:
            filterer.ByTrialCompression();
            break;
        case FilterStrategy::Incremental:
            FilterRowsIncrementally(lines, stride, first, count, out);
            break;
    }
}
