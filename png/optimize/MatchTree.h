// Every match the deflate window offers at every position, found once. A binary tree of the
// window's suffixes, kept in order of recency, finds for every length the nearest match at
// least that long in a few dozen steps, where a hash chain would walk thousands of candidates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A run of match lengths at one distance: the lengths after the previous run's End (or from
// the shortest match) up to End.
struct MatchRun {
    uint16_t End = 0;
    uint16_t Distance = 0;
};

class MatchTable {
public:
    // The matches of the positions [start, end) of data. They may begin up to a window before
    // start and never reach past end. With mostRuns, the table ends earlier, at End(), where
    // the next position could take it past that many runs.
    MatchTable(const uint8_t* data, size_t start, size_t end, size_t mostRuns = SIZE_MAX);

    // Where the positions of the table end.
    size_t End() const { return end_; }

    // The runs at pos, each longer and farther than the one before; empty when no match of
    // the shortest length starts there.
    std::span<const MatchRun> At(size_t pos) const {
        const size_t i = pos - start_;
        return {pieces_[first_[i] / kPieceRuns].data() + first_[i] % kPieceRuns, counts_[i]};
    }

    size_t Longest(size_t pos) const {
        const std::span<const MatchRun> runs = At(pos);
        return runs.empty() ? 0 : runs.back().End;
    }

    // The distance of the nearest match of at least length bytes at pos.
    size_t DistanceFor(size_t pos, size_t length) const;

    // The runs are kept in pieces of this many: a table grown by doubling would hold its old and
    // new buffers at once at its largest step, half as much again as the table itself, and
    // gathering them into one at the end would hold both unless the freed pieces went back.
    static constexpr size_t kPieceRuns = size_t{1} << 16;

private:
    size_t start_;
    size_t end_;
    std::vector<uint32_t> first_;  // where each position's runs begin, counting every piece whole
    std::vector<uint8_t> counts_;  // how many runs each position has
    std::vector<std::vector<MatchRun>> pieces_;
};
