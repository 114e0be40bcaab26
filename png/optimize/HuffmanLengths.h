// Optimal lengths of a prefix code for symbol counts, no code longer than a limit.
#pragma once

#include <cstddef>

// Lengths of at most maxBits bits for counts[0, n) (n at most 288), zero for unused symbols; a
// single used symbol gets one bit.
void OptimalCodeLengths(const size_t* counts, size_t n, unsigned maxBits, unsigned* lengths);
