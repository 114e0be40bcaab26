// Symbol counts evened out so that their code lengths form runs. A dynamic block sends its
// code lengths run-length encoded, and in a small block that header can weigh as much as a
// tenth of it: codes of equal length for a stretch of similar counts, and codes for the odd
// unused symbol between them, cost a few bits of data and save many more bits of header.
// The block writer weighs the result against the optimal codes and keeps the smaller.
#pragma once

#include <cstddef>

// Replaces each stretch of four or more counts that stay within spread of their mean (or
// within spread twentieths of a large mean) with that mean. Runs of keptZeroRun or more zeros
// stay zero and end stretches: codes 17 and 18 send them cheaply.
void EvenOutCounts(size_t* counts, size_t n, double spread, size_t keptZeroRun);
