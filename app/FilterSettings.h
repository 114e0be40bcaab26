// The filter settings read from the window for one file.
#pragma once

#include <cstdint>

struct FilterSettings {
    int32_t Threshold = 0;
    bool Average = true;
    int32_t FillColor = -1;  // -1: no fill colour
};
