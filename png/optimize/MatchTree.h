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
    // start and never reach past end.
    MatchTable(const uint8_t* data, size_t start, size_t end);

    // The runs at pos, each longer and farther than the one before; empty when no match of
    // the shortest length starts there.
    std::span<const MatchRun> At(size_t pos) const {
        const size_t i = pos - start_;
        return {runs_.data() + first_[i], runs_.data() + first_[i + 1]};
    }

    size_t Longest(size_t pos) const {
        const std::span<const MatchRun> runs = At(pos);
        return runs.empty() ? 0 : runs.back().End;
    }

    // The distance of the nearest match of at least length bytes at pos.
    size_t DistanceFor(size_t pos, size_t length) const;

private:
    size_t start_;
    std::vector<uint32_t> first_;
    std::vector<MatchRun> runs_;
};
