// The time a run has left, for the progress bar: from the rate files were finished at over
// about the last minute, so that the first files (often the slowest, or the largest, or ones
// that waited for the disk) do not decide it for the whole run, and it follows a run that
// speeds up or slows down. No estimate is given in the first seconds, nor before a file is
// finished. Used by the thread that draws the bar.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

class TimeLeft {
public:
    static constexpr double kWindowSeconds = 60;
    static constexpr double kFirstEstimateSeconds = 5;

    // Files finished so far at this many seconds from the start; calls come in time order.
    void Record(double seconds, size_t done);
    // Seconds left for the files not finished, or none yet.
    std::optional<double> Estimate(double seconds, size_t done, size_t total) const;

private:
    struct Sample {
        double seconds;
        size_t done;
    };
    // From the last sample at least a window old (or the start) on.
    std::deque<Sample> samples_{{0.0, 0}};
};
