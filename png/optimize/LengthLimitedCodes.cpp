#include "png/optimize/LengthLimitedCodes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

struct Leaf {
    size_t Count = 0;
    unsigned Symbol = 0;
};

// A chain of the package-merge: its weight, how many of the lightest leaves it takes in its
// own list, and the chain of the list below that its packages continue in (kNoTail for none).
struct Chain {
    uint64_t Weight = 0;
    uint32_t Leaves = 0;
    int32_t Tail = -1;
};

constexpr int32_t kNoTail = -1;
constexpr size_t kMostLists = 15;

// The lists of the package-merge, the lowest one holding the deepest level of the code, each
// kept as its last two chains. A list grows by one chain at a time: the next leaf, when it is
// lighter than the package of the two chains the list below holds, or else that package,
// which the list below then replaces by growing twice.
class BoundaryPackageMerge {
public:
    BoundaryPackageMerge(const std::vector<Leaf>& leaves, size_t lists)
        : leaves_(leaves), top_(lists - 1) {
        lists_.fill({0, 1});
        chains_.reserve(2 * lists * leaves.size());
        chains_.push_back({leaves[0].Count, 1, kNoTail});
        chains_.push_back({leaves[1].Count, 2, kNoTail});
    }

    // A complete code has 2n - 2 chains in the top list, two of them there from the start.
    // The last one needs no lookahead below it.
    void Run() {
        const size_t steps = 2 * leaves_.size() - 4;
        for (size_t step = 0; step < steps; ++step)
            Grow(top_, step + 1 < steps);
    }

    // Each leaf's length is the number of lists whose share of the final chain takes it.
    void Lengths(unsigned* lengths) const {
        for (int32_t c = lists_[top_].second; c != kNoTail;
             c = chains_[static_cast<size_t>(c)].Tail) {
            for (uint32_t leaf = 0; leaf < chains_[static_cast<size_t>(c)].Leaves; ++leaf)
                ++lengths[leaves_[leaf].Symbol];
        }
    }

private:
    void Grow(size_t list, bool refillBelow) {
        const Chain last = chains_[static_cast<size_t>(lists_[list].second)];
        const uint32_t taken = last.Leaves;
        const bool leafLeft = taken < leaves_.size();
        if (list == 0) {
            // The deepest list holds only leaves; once they are all taken it stays as it is.
            if (!leafLeft)
                return;
            Push(list, {leaves_[taken].Count, taken + 1, kNoTail});
            return;
        }
        const std::pair<int32_t, int32_t> below = lists_[list - 1];
        const uint64_t package = chains_[static_cast<size_t>(below.first)].Weight +
                                 chains_[static_cast<size_t>(below.second)].Weight;
        if (leafLeft && leaves_[taken].Count < package) {
            Push(list, {leaves_[taken].Count, taken + 1, last.Tail});
            return;
        }
        Push(list, {package, taken, below.second});
        if (refillBelow) {
            Grow(list - 1, true);
            Grow(list - 1, true);
        }
    }

    void Push(size_t list, Chain chain) {
        chains_.push_back(chain);
        lists_[list] = {lists_[list].second, static_cast<int32_t>(chains_.size() - 1)};
    }

    const std::vector<Leaf>& leaves_;
    size_t top_;
    std::vector<Chain> chains_;
    std::array<std::pair<int32_t, int32_t>, kMostLists> lists_{};
};

}  // namespace

void LengthLimitedCodeLengths(const size_t* counts, size_t n, unsigned maxBits, unsigned* lengths) {
    std::vector<Leaf> leaves;
    leaves.reserve(n);
    for (size_t s = 0; s < n; ++s) {
        lengths[s] = 0;
        if (counts[s] != 0)
            leaves.push_back({counts[s], static_cast<unsigned>(s)});
    }
    if (leaves.size() <= 2) {
        for (const Leaf& leaf : leaves)
            lengths[leaf.Symbol] = 1;
        return;
    }
    std::sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) {
        return a.Count < b.Count || (a.Count == b.Count && a.Symbol < b.Symbol);
    });
    // n symbols never need codes longer than n - 1 bits.
    BoundaryPackageMerge merge(leaves, std::min<size_t>(maxBits, leaves.size() - 1));
    merge.Run();
    merge.Lengths(lengths);
}
