// Every match the deflate window offers, found once per position, in the form zopfli's parser
// reads from its longest-match cache. zopfli's own search walks a hash chain of up to 8192
// candidates at every position and spends most of its time there; a binary tree of the
// window's suffixes, kept in order of recency, finds for every length the nearest match at
// least that long in a few dozen steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "png/optimize/ZopfliApi.h"

// Fills cache for the positions [start, end) of data, cache's index 0 being start. Matches
// may begin up to a window before start and never reach past end.
void FillMatchCache(const uint8_t* data, size_t start, size_t end, ZopfliLongestMatchCache& cache);

// Copies the entries of [blockStart, blockEnd) from whole, which was filled from wholeStart,
// into block's cache, cutting matches that would reach past blockEnd.
void CopyMatchCache(const ZopfliLongestMatchCache& whole, size_t wholeStart, size_t blockStart,
                    size_t blockEnd, ZopfliLongestMatchCache& block);
