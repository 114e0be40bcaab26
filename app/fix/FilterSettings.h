// The settings of the ring fix for one file: the window reads them from its controls for every
// file, the command line from its options once for the run.
#pragma once

#include <cstdint>

struct FilterSettings {
    int32_t Threshold = 0;
    bool Average = true;
    int32_t FillColor = -1;  // -1: no fill colour
};
