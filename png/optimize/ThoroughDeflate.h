// The thorough deflate search: every match of the window found once by a suffix tree, parses
// that are cheapest under a cost model of the block's own symbols, refined over a number of
// rounds, blocks cut where their codes pay, and each block written as the smallest of its
// kinds. The plan of rounds and of cutting blocks follows zopfli's; the parts are our own.
// zopfli's own search walks a hash chain of thousands of candidates at every position of every
// round, and its block splitter weighs its exact estimate at thousands of points, which took
// most of its time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends a raw deflate stream (RFC 1951) of data to out. iterations are the parser's rounds
// of refining its cost model (OptimalParse.h); splitBlocks lets the stream have several
// blocks.
void DeflateThoroughly(const uint8_t* data, size_t size, int iterations, bool splitBlocks,
                       std::vector<uint8_t>& out);

// The most memory DeflateThoroughly takes for size bytes of input beside the input and the
// stream: it works on one part of at most a megabyte at a time.
uint64_t ThoroughDeflateMemory(size_t size);
