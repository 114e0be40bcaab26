// The memory budget's rule and its sizes: a file starts when it fits beside what is in hand,
// and always when nothing is in hand.
#include "app/cli/MemoryBudget.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The bound is inclusive: 60 in hand plus 40 fills 100 and starts, 41 does not. Two rows guard
// against wraparound: 1 + UINT64_MAX wraps to 0 and UINT64_MAX - 5 + 10 wraps to 4, so a plain sum
// compared with the budget would let both start.
TEST(MemoryBudget, AFileStartsWhenItFitsBesideWhatIsInHandOrWhenNothingIs) {
    const struct {
        uint64_t inHand;
        size_t files;
        uint64_t estimate;
        uint64_t budget;
        bool starts;
    } cases[] = {
        {0, 0, 10, 100, true},
        {0, 0, 1000, 100, true},  // alone, even past the budget
        {60, 1, 40, 100, true},
        {60, 1, 41, 100, false},
        {99, 3, 0, 100, true},
        {150, 1, 1, 100, false},  // one past the budget runs alone
        {1, 1, UINT64_MAX, 100, false},
        {0, 0, UINT64_MAX, 100, true},
        {UINT64_MAX - 5, 2, 10, UINT64_MAX, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MayStart(c.inHand, c.files, c.estimate, c.budget), c.starts)
            << c.inHand << " in " << c.files << " files, " << c.estimate << " of " << c.budget;
    }
}

// Everything runs on one thread, so an Acquire that had to wait would hang here with nobody left
// to release.
TEST(MemoryBudget, HandsOutAndTakesBackWithoutWaitingWhileTheRuleAllows) {
    int released = 0;
    MemoryBudget budget(100, 1000, "the memory limit", [&] { ++released; });
    budget.Acquire(1000);  // nothing in hand: runs alone
    budget.Release(1000);
    budget.Acquire(60);
    budget.Acquire(40);
    // Leaves 40 in hand, so the next 60 reaches exactly 100 and fits again.
    budget.Release(60);
    budget.Acquire(60);
    budget.Release(40);
    budget.Release(60);
    budget.Acquire(100);
    budget.Release(100);
    EXPECT_EQ(released, 0) << "kept memory is given back only while a file waits";
}

// Zero bytes marks a refusal, so "0" itself must be refused. The last row is 2^34 times 2^30,
// which is 2^64 and would wrap to 0.
TEST(MemoryBudget, SizesAreBytesOrKibMibGib) {
    const struct {
        const char* text;
        uint64_t bytes;  // 0: refused
    } cases[] = {
        {"1048576", 1048576},
        {"512K", 512u << 10},
        {"512k", 512u << 10},
        {"64M", uint64_t{64} << 20},
        {"2G", uint64_t{2} << 30},
        {"3GiB", uint64_t{3} << 30},
        {"7MiB", uint64_t{7} << 20},
        {"0", 0},
        {"", 0},
        {"M", 0},
        {"12T", 0},
        {"-5M", 0},
        {"1.5G", 0},
        {"99999999999999999999", 0},
        {"17179869184G", 0},
    };
    for (const auto& c : cases) {
        uint64_t bytes = 0;
        EXPECT_EQ(ParseMemorySize(c.text, bytes), c.bytes != 0) << c.text;
        // The output is checked only after success; a refusal promises nothing about it.
        if (c.bytes != 0) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
    EXPECT_GT(DefaultMemoryBudget(), 0u);
}

// The kernel's kB is 1024 bytes. MemTotal and MemFree carry other numbers, so reading the wrong
// row fails the test.
TEST(MemoryBudget, TheMemoryAvailableIsTheKernelsFigure) {
    uint64_t bytes = 0;
    EXPECT_TRUE(ParseMemAvailable(
        "MemTotal:       24000000 kB\nMemFree:         9000000 kB\nMemAvailable:   14163244 kB\n",
        bytes));
    EXPECT_EQ(bytes, uint64_t{14163244} * 1024);
    EXPECT_FALSE(ParseMemAvailable("MemTotal:       24000000 kB\n", bytes));
    EXPECT_FALSE(ParseMemAvailable("MemAvailable: kB\n", bytes));
    EXPECT_GT(AvailableMemory(), 0u);
}

}  // namespace
