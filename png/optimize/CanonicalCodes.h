// The codes of a prefix code given its lengths, as deflate defines them (RFC 1951, 3.2.2):
// shorter codes before longer ones, and codes of one length in the order of their symbols.
#pragma once

#include <cstddef>

// codes[s] for the lengths[0, n), each at most maxBits (at most 15); 0 for unused symbols.
void AssignCanonicalCodes(const unsigned* lengths, size_t n, unsigned maxBits, unsigned* codes);
