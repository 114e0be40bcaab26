// The progress bar's time left: none in the first seconds or before a file is done; from the
// last minute's rate, so a slow start does not decide it and a run that speeds up is followed;
// the whole run's rate when nothing finished within the minute.
#include "app/cli/TimeLeft.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(TimeLeft, FollowsTheLastMinutesRate) {
    const struct {
        const char* what;
        std::function<size_t(double)> doneAt;  // files done at a time, drawn every 0.1 s
        double at;
        size_t total;
        std::optional<double> left;
    } cases[] = {
        {"too early", [](double t) { return static_cast<size_t>(t * 10); }, 4.9, 1000, {}},
        {"nothing done yet", [](double) { return size_t{0}; }, 30, 1000, {}},
        {"all done",
         [](double t) { return std::min<size_t>(100, static_cast<size_t>(t)); },
         120,
         100,
         {}},
        {"steady", [](double t) { return static_cast<size_t>(t); }, 10, 100, 90.0},
        // 10 files in the first minute, then 10 a second: the last minute's rate, not the
        // run's average (which would say about 77 s).
        {"a slow start",
         [](double t) {
             return t < 60 ? static_cast<size_t>(t / 6) : 10 + static_cast<size_t>((t - 60) * 10);
         },
         120, 1010, 40.0},
        // 50 files in half a minute, then none for almost three: the whole run's rate.
        {"stalled", [](double t) { return std::min<size_t>(50, static_cast<size_t>(t * 5 / 3)); },
         200, 100, 200.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TimeLeft timeLeft;
        std::optional<double> left;
        for (int tick = 1; tick <= static_cast<int>(c.at * 10 + 0.5); ++tick) {
            const double t = tick / 10.0;
            timeLeft.Record(t, c.doneAt(t));
            left = timeLeft.Estimate(t, c.doneAt(t), c.total);
        }
        ASSERT_EQ(left.has_value(), c.left.has_value());
        if (left) {
            EXPECT_NEAR(*left, *c.left, *c.left * 0.03);
        }
    }
}

}  // namespace
