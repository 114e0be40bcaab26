// Optimal prefix code lengths under a length limit, by the boundary package-merge of
// Katajainen, Moffat and Turpin ("A fast and space-economical algorithm for length-limited
// coding", ISAAC 1995): the package-merge of Larmore and Hirschberg with each list kept as
// only its last two chains and grown on demand, so that a list makes only the chains the list
// above it asks for.
#pragma once

#include <cstddef>

// Lengths of at most maxBits bits for counts[0, n), zero for unused symbols; a single used
// symbol gets one bit, and so do both of two. Symbols are ranked by count, the lower index
// first among equal counts, and a package of two chains goes before a leaf of equal weight:
// for counts under 2^22 the lengths zopfli's implementation of the algorithm gives, which the
// thorough search's bytes depend on (tests/optimize/DeflateCodesTest.cpp compares them).
// maxBits is at most 15, and there are at most 2^maxBits used symbols.
void LengthLimitedCodeLengths(const size_t* counts, size_t n, unsigned maxBits, unsigned* lengths);
