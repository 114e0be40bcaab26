// The thorough deflate search: zopfli's optimal parser, iterated over a cost model of the
// symbols, fed from a match tree instead of its own exhaustive match search, with our own
// block splitter and block writer. zopfli's own search and splitter spend more than half of
// its time weighing what changes a few bytes in ten thousand; without them the streams come
// out as small in about half the time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends a raw deflate stream (RFC 1951) of data to out. iterations are the parser's rounds
// of refining its cost model; splitBlocks lets the stream have several blocks.
void DeflateThoroughly(const uint8_t* data, size_t size, int iterations, bool splitBlocks,
                       std::vector<uint8_t>& out);
