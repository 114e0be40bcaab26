// How much memory a size taken from a file may ask for before anything is allocated.
#pragma once

#include <cstdint>

// True when a buffer of this many bytes can reasonably be had on this machine (it is not
// larger than the physical memory). Sizes computed from file data are checked with it before
// anything is allocated.
bool AllocationFits(uint64_t bytes);
