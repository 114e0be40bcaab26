/*
 * Holds back the start of files whose memory estimates would not fit together, and works out the
 * sizes such a budget is built from. Acquire blocks on a condition variable until MayStart agrees,
 * and Release returns the share and wakes the waiters; both change the same counters under one
 * mutex. The rest reads sizes as text, from the kernel's files or from a user's argument, and
 * treats a bound that cannot be read as no bound.
 */
#include "app/cli/MemoryBudget.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "core/CheckedSize.h"
#include "core/PhysicalMemory.h"

bool MayStart(uint64_t inHand, size_t filesInHand, uint64_t estimate, uint64_t budget) {
    // Subtracting from the budget instead of adding to inHand keeps the sum from wrapping. With a
    // budget of 100 and 70 in hand, 30 may start and 31 waits; 150 waits until nothing is in hand.
    return filesInHand == 0 || (estimate <= budget && inHand <= budget - estimate);
}

void MemoryBudget::Acquire(uint64_t bytes) {
    std::unique_lock lock(mutex_);
    // Counted under the lock, which wait gives up only while blocked, so Release sees just the
    // workers really held back.
    ++waiting_;
    released_.wait(lock, [&] { return MayStart(inHand_, files_, bytes, budget_); });
    --waiting_;
    inHand_ = SaturatingAdd(inHand_, bytes);
    ++files_;
}

// Must be paired with one Acquire of the same bytes, or the sums drift for the rest of the run.
void MemoryBudget::Release(uint64_t bytes) {
    bool someoneWaits = false;
    {
        std::lock_guard lock(mutex_);
        inHand_ = inHand_ >= bytes ? inHand_ - bytes : 0;
        --files_;
        someoneWaits = waiting_ > 0;
    }
    if (someoneWaits && release_) {
        release_();
    }
    // Wakes every waiter, since estimates differ: a single one woken might still not fit while
    // another would.
    released_.notify_all();
}

namespace {

std::string FileText(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads leading digits and ignores what follows, such as a newline. False without a digit ("max",
// empty text) or past 64 bits.
bool ParseNumber(const std::string& text, uint64_t& number) {
    size_t end = 0;
    number = 0;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
        const uint64_t digit = static_cast<uint64_t>(text[end] - '0');
        if (number > (UINT64_MAX - digit) / 10) {
            return false;
        }
        number = number * 10 + digit;
        ++end;
    }
    return end > 0;
}

// The group's own bound (cgroup v2) less what it holds; UINT64_MAX for none ("max").
uint64_t GroupRoom(const std::string& folder) {
    uint64_t max = 0;
    uint64_t current = 0;
    if (!ParseNumber(FileText((folder + "/memory.max").c_str()), max) ||
        !ParseNumber(FileText((folder + "/memory.current").c_str()), current)) {
        return UINT64_MAX;
    }
    // A group may already hold more than its bound, so the difference stops at 0.
    return max > current ? max - current : 0;
}

// What the process's control group and the groups above it still let it take; UINT64_MAX for
// no bound. A container's or a CI job's bound is what the kernel enforces there, whatever
// the machine has.
uint64_t ControlGroupRoom() {
    const std::string membership = FileText("/proc/self/cgroup");
    const std::string::size_type at = membership.find("0::");
    if (at == std::string::npos) {
        return UINT64_MAX;
    }
    std::string group = membership.substr(at + 3);
    group = group.substr(0, group.find('\n'));
    uint64_t room = UINT64_MAX;
    for (;;) {
        // Each level up can only lower the room. "/a/b" is followed by "/a" and then by the empty
        // name, the mount's root, where the loop ends.
        room = std::min(room, GroupRoom("/sys/fs/cgroup" + group));
        const std::string::size_type slash = group.find_last_of('/');
        if (slash == std::string::npos || group.empty() || group == "/") {
            return room;
        }
        group.resize(slash);
    }
}

}  // namespace

bool ParseMemAvailable(const std::string& meminfo, uint64_t& bytes) {
    static const std::string kKey = "MemAvailable:";
    const std::string::size_type at = meminfo.find(kKey);
    if (at == std::string::npos) {
        return false;
    }
    std::string::size_type start = at + kKey.size();
    while (start < meminfo.size() && meminfo[start] == ' ') {
        ++start;
    }
    uint64_t kib = 0;
    if (!ParseNumber(meminfo.substr(start, 24), kib)) {
        return false;
    }
    bytes = SaturatingMul(kib, 1024);  // the kernel's "kB" are KiB
    return true;
}

uint64_t DefaultMemoryBudget() {
    const uint64_t physical = PhysicalMemoryBytes();
    return physical == 0 ? uint64_t{1} << 30 : physical / 2;
}

uint64_t AvailableMemory() {
    uint64_t available = 0;
    if (!ParseMemAvailable(FileText("/proc/meminfo"), available)) {
        const uint64_t physical = PhysicalMemoryBytes();
        // With no bound from the machine, the control group's alone decides.
        available = physical == 0 ? UINT64_MAX : physical;
    }
    return std::min(available, ControlGroupRoom());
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
    // Cuts "KiB" to "K"; a two-letter "KB" stays whole and is refused below.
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
    // Checked before shifting, so no high bits are lost: "2M" gives 2097152, while 17179869184
    // (2^34) with G is refused. bytes is set only on success.
    if (number == 0 || number > (UINT64_MAX >> shift)) {
        return false;
    }
    bytes = number << shift;
    return true;
}
