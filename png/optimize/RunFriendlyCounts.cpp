/*
 * Walks the counts from left to right, skipping long zero runs and growing a stretch from each
 * other position until a count strays too far from the running mean. Stretches that are long
 * enough are overwritten in place.
 */
#include "png/optimize/RunFriendlyCounts.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kShortestStretch = 4;
// Relative to a large mean, the spread allowed is a twentieth of it per unit.
constexpr double kRelativeSpread = 1.0 / 20;

size_t ZeroRunAt(const size_t* counts, size_t at, size_t end) {
    size_t run = 0;
    while (at + run < end && counts[at + run] == 0)
        ++run;
    return run;
}

}  // namespace

void EvenOutCounts(size_t* counts, size_t n, double spread, size_t keptZeroRun) {
    // Zeros after the last used symbol are left alone, so no codes are given to symbols past it.
    size_t end = n;
    while (end > 0 && counts[end - 1] == 0)
        --end;
    for (size_t first = 0; first < end;) {
        const size_t zeros = ZeroRunAt(counts, first, end);
        // keptZeroRun must be at least 1, or a nonzero count would pass this test without
        // advancing first.
        if (zeros >= keptZeroRun) {
            first += zeros;
            continue;
        }
        double sum = static_cast<double>(counts[first]);
        size_t last = first + 1;
        for (; last < end; ++last) {
            if (counts[last] == 0 && ZeroRunAt(counts, last, end) >= keptZeroRun)
                break;
            const double mean = sum / static_cast<double>(last - first);
            const double off = std::fabs(static_cast<double>(counts[last]) - mean);
            // With spread 2 and mean 100 the limit is max(2, 10) = 10; the relative part takes
            // over above a mean of 20.
            if (off > std::max(spread, mean * spread * kRelativeSpread))
                break;
            sum += static_cast<double>(counts[last]);
        }
        if (last - first >= kShortestStretch) {
            const double mean = sum / static_cast<double>(last - first);
            // A stretch 1, 0, 0, 0 has mean 0.25, and rounding that to 0 would leave a used symbol
            // without a code.
            const size_t even = std::max<size_t>(1, static_cast<size_t>(std::llround(mean)));
            std::fill(counts + first, counts + last, even);
        }
        first = last;
    }
}
