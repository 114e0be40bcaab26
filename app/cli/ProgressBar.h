// A one-line progress bar on a terminal: files done of all, elapsed and remaining time (see
// TimeLeft.h), and the file in hand, redrawn in place. Used only when standard error is a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

#include "app/cli/TimeLeft.h"

class ProgressBar {
public:
    ProgressBar(std::FILE* out, size_t total);

    void Draw(size_t done, const std::string& current);
    // Removes the bar, so that a line printed next starts on a clean line.
    void Clear();

private:
    std::string Line(size_t done, const std::string& current, size_t width);

    std::FILE* out_;
    size_t total_;
    std::chrono::steady_clock::time_point start_;
    TimeLeft timeLeft_;
    bool shown_ = false;
};

// "1:05" or "1:02:05".
std::string FormatDuration(double seconds);
