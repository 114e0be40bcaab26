/*
 * Admits files against a byte budget and works out what that budget is. Acquire blocks until
 * MayStart accepts the estimate, then Release takes the same amount back out and wakes the waiters
 * to test again. The sum, file count and waiter count are shared under one mutex, so each Acquire
 * needs one Release with equal bytes.
 */
#include "app/cli/MemoryBudget.h"

#include <unistd.h>

#include <cctype>

#include "app/fix/ImageMemory.h"

bool MayStart(uint64_t inHand, size_t filesInHand, uint64_t estimate, uint64_t budget) {
    // Subtracting from the budget avoids overflowing inHand + estimate, and the test before it
    // keeps the subtraction from wrapping. With a budget of 100 and 70 in hand, 30 may start and
    // 31 waits.
    return filesInHand == 0 || (estimate <= budget && inHand <= budget - estimate);
}

void MemoryBudget::Acquire(uint64_t bytes) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    released_.wait(lock, [&] { return MayStart(inHand_, files_, bytes, budget_); });
    --waiting_;
    inHand_ = SaturatingAdd(inHand_, bytes);
    ++files_;
}

void MemoryBudget::Release(uint64_t bytes) {
    bool someoneWaits = false;
    {
        std::lock_guard lock(mutex_);
        // Stops at 0 because a sum capped in Acquire can be smaller than the shares given back
        // later.
        inHand_ = inHand_ >= bytes ? inHand_ - bytes : 0;
        --files_;
        someoneWaits = waiting_ > 0;
    }
    if (someoneWaits && release_) {
        release_();
    }
    // Wakes all waiters, since their estimates differ and one woken alone might still not fit.
    released_.notify_all();
}

uint64_t DefaultMemoryBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return uint64_t{1} << 30;
    }
    return SaturatingMul(static_cast<uint64_t>(pages), static_cast<uint64_t>(pageSize)) / 2;
}

bool ParseMemorySize(const std::string& text, uint64_t& bytes) {
    size_t end = 0;
    uint64_t number = 0;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
        const uint64_t digit = static_cast<uint64_t>(text[end] - '0');
        if (number > (UINT64_MAX - digit) / 10) {
            return false;
        }
        number = number * 10 + digit;
        ++end;
    }
    if (end == 0) {
        return false;
    }
    std::string unit = text.substr(end);
    // Reduces "KiB" to "K"; "KB" has two letters, so it is refused below.
    if (unit.size() == 3 && (unit[1] == 'i' || unit[1] == 'I') &&
        (unit[2] == 'B' || unit[2] == 'b')) {
        unit.resize(1);
    }
    int shift = 0;
    if (unit.empty()) {
        shift = 0;
    } else if (unit == "K" || unit == "k") {
        shift = 10;
    } else if (unit == "M" || unit == "m") {
        shift = 20;
    } else if (unit == "G" || unit == "g") {
        shift = 30;
    } else {
        return false;
    }
    // Tested before shifting, which would silently drop high bits.
    if (number == 0 || number > (UINT64_MAX >> shift)) {
        return false;
    }
    bytes = number << shift;
    return true;
}
