#include "png/optimize/MatchTree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "png/optimize/DeflateFormat.h"

namespace {

constexpr size_t kMaxDistance = kWindowSize - 1;
constexpr size_t kMaxLength = kMaxMatch;
constexpr size_t kMinLength = kMinMatch;
// Twice the window, so that a position's tree node is not reused while it can still match.
constexpr size_t kSlots = 2 * kWindowSize;
constexpr size_t kHashBits = 16;
// Bounds the walk on pathological data; real images stop long before.
constexpr int kMaxDepth = 512;
constexpr int32_t kNone = -1;

// The runs found at one position, at most a full set of lengths.
struct MatchRuns {
    std::array<MatchRun, kMaxLength + 1> Runs{};
    size_t Count = 0;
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
                runs.Runs[runs.Count++] = {static_cast<uint16_t>(length),
                                           static_cast<uint16_t>(pos - static_cast<size_t>(node))};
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

// Past this many runs at a position, a run is merged into the next, longer one: every length
// stays on offer at a slightly farther distance, and the table stays small on data with many
// near matches of every length. The merge that costs the fewest extra bits goes first.
constexpr size_t kMaxRuns = 64;
static_assert(kMaxRuns <= UINT8_MAX && kMaxRuns <= MatchTable::kPieceRuns);

void MergeRuns(MatchRuns& runs) {
    while (runs.Count > kMaxRuns) {
        size_t cheapest = 0;
        int cheapestCost = 0;
        for (size_t r = 0; r + 1 < runs.Count; ++r) {
            const int cost = static_cast<int>(DistanceExtraBits(runs.Runs[r + 1].Distance)) -
                             static_cast<int>(DistanceExtraBits(runs.Runs[r].Distance));
            if (r == 0 || cost < cheapestCost) {
                cheapest = r;
                cheapestCost = cost;
            }
        }
        for (size_t r = cheapest; r + 1 < runs.Count; ++r)
            runs.Runs[r] = runs.Runs[r + 1];
        --runs.Count;
    }
}

}  // namespace

MatchTable::MatchTable(const uint8_t* data, size_t start, size_t end, size_t mostRuns)
    : start_(start), end_(end) {
    first_.reserve(end - start);
    counts_.reserve(end - start);
    SuffixTree tree;
    MatchRuns runs;
    size_t stored = 0;
    const size_t windowStart = start > kMaxDistance ? start - kMaxDistance : 0;
    for (size_t pos = windowStart; pos < end; ++pos) {
        const size_t maxLength = std::min(kMaxLength, end - pos);
        runs.Count = 0;
        if (maxLength >= kMinLength) {
            tree.Insert(data, pos, maxLength, runs);
        }
        if (pos < start)
            continue;
        if (stored + kMaxRuns > mostRuns) {
            end_ = pos;
            break;
        }
        MergeRuns(runs);
        // A position's runs stay within one piece.
        if (pieces_.empty() || pieces_.back().size() + runs.Count > kPieceRuns) {
            pieces_.emplace_back().reserve(kPieceRuns);
        }
        std::vector<MatchRun>& piece = pieces_.back();
        first_.push_back(static_cast<uint32_t>((pieces_.size() - 1) * kPieceRuns + piece.size()));
        counts_.push_back(static_cast<uint8_t>(runs.Count));
        piece.insert(piece.end(), runs.Runs.begin(),
                     runs.Runs.begin() + static_cast<ptrdiff_t>(runs.Count));
        stored += runs.Count;
    }
}

size_t MatchTable::DistanceFor(size_t pos, size_t length) const {
    for (const MatchRun& run : At(pos)) {
        if (run.End >= length)
            return run.Distance;
    }
    return 0;
}
