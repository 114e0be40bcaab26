#include "app/cli/TimeLeft.h"

void TimeLeft::Record(double seconds, size_t done) {
    if (done != samples_.back().done) {
        samples_.push_back({seconds, done});
    }
    while (samples_.size() > 1 && seconds - samples_[1].seconds >= kWindowSeconds) {
        samples_.pop_front();
    }
}

std::optional<double> TimeLeft::Estimate(double seconds, size_t done, size_t total) const {
    if (seconds < kFirstEstimateSeconds || done == 0 || done >= total) {
        return std::nullopt;
    }
    const Sample& from = samples_.front();
    const double spent = seconds - from.seconds;
    // No file finished within the window: the run's whole rate is all there is to go by.
    const double rate = done > from.done && spent > 0
                            ? static_cast<double>(done - from.done) / spent
                            : static_cast<double>(done) / seconds;
    return static_cast<double>(total - done) / rate;
}
