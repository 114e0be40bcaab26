#include "png/optimize/MatchTree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxDistance = ZOPFLI_WINDOW_SIZE - 1;
constexpr size_t kMaxLength = ZOPFLI_MAX_MATCH;
constexpr size_t kMinLength = ZOPFLI_MIN_MATCH;
// Twice the window, so that a position's tree node is not reused while it can still match.
constexpr size_t kSlots = 2 * ZOPFLI_WINDOW_SIZE;
constexpr size_t kHashBits = 16;
// Bounds the walk on pathological data; real images stop long before.
constexpr int kMaxDepth = 512;
constexpr int32_t kNone = -1;

// Distances by length: Sublen[n] is the nearest distance of a match of at least n bytes.
using Sublen = std::array<unsigned short, kMaxLength + 1>;

// A position's matches as runs of lengths: up to Ends[0] at Distances[0], then up to Ends[1]
// at Distances[1], and so on, each run longer and farther than the one before.
struct MatchRuns {
    std::array<unsigned short, kMaxLength + 1> Ends{};
    std::array<unsigned short, kMaxLength + 1> Distances{};
    size_t Count = 0;

    size_t Longest() const { return Count == 0 ? 0 : Ends[Count - 1]; }
};

static_assert(std::endian::native == std::endian::little,
              "the first differing byte is found from the low end of a word");

size_t CommonLength(const uint8_t* a, const uint8_t* b, size_t from, size_t limit) {
    size_t length = from;
    while (length + sizeof(uint64_t) <= limit) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, a + length, sizeof x);
        std::memcpy(&y, b + length, sizeof y);
        if (x != y) {
            return length + static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
        }
        length += sizeof(uint64_t);
    }
    while (length < limit && a[length] == b[length])
        ++length;
    return length;
}

unsigned HashOf(const uint8_t* p) {
    const unsigned key = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
    return (key * 2654435761u) >> (32 - kHashBits);
}

// The suffixes of the window that share a hash, as a binary search tree by their bytes in
// which every node is younger than its children. The walk from the root towards a new
// position therefore meets, for each length, the nearest match of that length first; the new
// position then becomes the root, and the tree is split around it on the way down.
class SuffixTree {
public:
    SuffixTree() : heads_(size_t{1} << kHashBits, kNone), children_(2 * kSlots, kNone) {}

    // Inserts pos and returns its matches of at least the shortest length.
    void Insert(const uint8_t* data, size_t pos, size_t maxLength, MatchRuns& runs) {
        int32_t& head = heads_[HashOf(data + pos)];
        int32_t node = head;
        head = static_cast<int32_t>(pos);
        int32_t* smaller = &Left(pos);
        int32_t* larger = &Right(pos);
        size_t smallerLength = 0;
        size_t largerLength = 0;
        size_t best = kMinLength - 1;
        runs.Count = 0;
        const uint8_t* here = data + pos;
        for (int depth = 0;; ++depth) {
            if (node == kNone || pos - static_cast<size_t>(node) > kMaxDistance ||
                depth == kMaxDepth) {
                *smaller = kNone;
                *larger = kNone;
                return;
            }
            const uint8_t* there = data + node;
            const size_t length =
                CommonLength(there, here, std::min(smallerLength, largerLength), maxLength);
            if (length > best) {
                runs.Ends[runs.Count] = static_cast<unsigned short>(length);
                runs.Distances[runs.Count] =
                    static_cast<unsigned short>(pos - static_cast<size_t>(node));
                ++runs.Count;
                best = length;
                if (length == maxLength) {
                    // The new position stands in for this node: it matches as far, and nearer.
                    *smaller = Left(static_cast<size_t>(node));
                    *larger = Right(static_cast<size_t>(node));
                    return;
                }
            }
            if (there[length] < here[length]) {
                *smaller = node;
                smaller = &Right(static_cast<size_t>(node));
                node = *smaller;
                smallerLength = length;
            } else {
                *larger = node;
                larger = &Left(static_cast<size_t>(node));
                node = *larger;
                largerLength = length;
            }
        }
    }

private:
    int32_t& Left(size_t pos) { return children_[2 * (pos % kSlots)]; }
    int32_t& Right(size_t pos) { return children_[2 * (pos % kSlots) + 1]; }

    std::vector<int32_t> heads_;
    std::vector<int32_t> children_;
};

// The cache keeps at most ZOPFLI_CACHE_LENGTH runs of equal distance per position, and zopfli
// searches again wherever a match needs more. Merging a run into the next, longer one keeps
// every length on offer at a slightly farther distance; the merge that costs the fewest extra
// bits goes first.
void MergeRuns(MatchRuns& runs) {
    while (runs.Count > ZOPFLI_CACHE_LENGTH) {
        size_t cheapest = 0;
        int cheapestCost = 0;
        for (size_t r = 0; r + 1 < runs.Count; ++r) {
            const int cost = ZopfliGetDistExtraBits(runs.Distances[r + 1]) -
                             ZopfliGetDistExtraBits(runs.Distances[r]);
            if (r == 0 || cost < cheapestCost) {
                cheapest = r;
                cheapestCost = cost;
            }
        }
        for (size_t r = cheapest; r + 1 < runs.Count; ++r) {
            runs.Ends[r] = runs.Ends[r + 1];
            runs.Distances[r] = runs.Distances[r + 1];
        }
        --runs.Count;
    }
}

void StoreMatches(ZopfliLongestMatchCache& cache, size_t index, MatchRuns& runs) {
    const size_t length = runs.Longest();
    if (length < kMinLength) {
        cache.length[index] = 0;
        cache.dist[index] = 0;
        return;
    }
    MergeRuns(runs);
    Sublen sublen;
    size_t from = kMinLength;
    for (size_t r = 0; r < runs.Count; ++r) {
        std::fill(sublen.begin() + static_cast<ptrdiff_t>(from),
                  sublen.begin() + static_cast<ptrdiff_t>(runs.Ends[r]) + 1, runs.Distances[r]);
        from = runs.Ends[r] + size_t{1};
    }
    cache.length[index] = static_cast<unsigned short>(length);
    cache.dist[index] = sublen[length];
    ZopfliSublenToCache(sublen.data(), index, length, &cache);
}

constexpr size_t kEntryBytes = ZOPFLI_CACHE_LENGTH * 3;

// Whether the cache keeps each position's distances in kEntryBytes of its own, one position
// after the other, so that a stretch of positions can be copied whole. The header does not say
// so; a cache of two positions shows it, once.
bool EntriesAreContiguous() {
    static const bool contiguous = [] {
        ZopfliLongestMatchCache cache;
        ZopfliInitCache(2, &cache);
        Sublen sublen{};
        std::fill(sublen.begin(), sublen.end(), static_cast<unsigned short>(1));
        ZopfliSublenToCache(sublen.data(), 1, kMinLength, &cache);
        bool firstUntouched = true;
        for (size_t i = 0; i < kEntryBytes; ++i)
            firstUntouched &= cache.sublen[i] == 0;
        Sublen back{};
        std::memcpy(cache.sublen, cache.sublen + kEntryBytes, kEntryBytes);
        ZopfliCacheToSublen(&cache, 0, kMinLength, back.data());
        ZopfliCleanCache(&cache);
        return firstUntouched && back[kMinLength] == 1;
    }();
    return contiguous;
}

void CopyEntries(const ZopfliLongestMatchCache& from, size_t at, size_t count,
                 ZopfliLongestMatchCache& to, size_t into) {
    std::memcpy(to.length + into, from.length + at, count * sizeof *to.length);
    std::memcpy(to.dist + into, from.dist + at, count * sizeof *to.dist);
    std::memcpy(to.sublen + into * kEntryBytes, from.sublen + at * kEntryBytes,
                count * kEntryBytes);
}

}  // namespace

void FillMatchCache(const uint8_t* data, size_t start, size_t end, ZopfliLongestMatchCache& cache) {
    SuffixTree tree;
    MatchRuns runs;
    const size_t windowStart = start > kMaxDistance ? start - kMaxDistance : 0;
    for (size_t pos = windowStart; pos < end; ++pos) {
        const size_t maxLength = std::min(kMaxLength, end - pos);
        runs.Count = 0;
        if (maxLength >= kMinLength) {
            tree.Insert(data, pos, maxLength, runs);
        }
        if (pos >= start) {
            StoreMatches(cache, pos - start, runs);
        }
    }
}

void CopyMatchCache(const ZopfliLongestMatchCache& whole, size_t wholeStart, size_t blockStart,
                    size_t blockEnd, ZopfliLongestMatchCache& block) {
    // Entries a longest match away from the block's end are the same in both.
    size_t uncut = 0;
    if (blockEnd - blockStart > kMaxLength && EntriesAreContiguous()) {
        uncut = blockEnd - blockStart - kMaxLength;
        CopyEntries(whole, blockStart - wholeStart, uncut, block, 0);
    }
    Sublen sublen{};
    for (size_t pos = blockStart + uncut; pos < blockEnd; ++pos) {
        const size_t from = pos - wholeStart;
        const size_t to = pos - blockStart;
        const size_t length = std::min<size_t>(whole.length[from], blockEnd - pos);
        if (length < kMinLength) {
            block.length[to] = 0;
            block.dist[to] = 0;
            continue;
        }
        ZopfliCacheToSublen(&whole, from, length, sublen.data());
        block.length[to] = static_cast<unsigned short>(length);
        block.dist[to] = sublen[length];
        ZopfliSublenToCache(sublen.data(), to, length, &block);
    }
}
