/*
 * Words the refusal of a file, with both sizes in the unit the limit alone picks.
 */
#include "app/fix/MemoryGate.h"

namespace {

constexpr uint64_t kKib = uint64_t{1} << 10;
constexpr uint64_t kMib = uint64_t{1} << 20;

std::string SizeText(uint64_t bytes, uint64_t unit, const char* name, bool roundUp) {
    // The remainder is tested apart because adding unit - 1 first would wrap for a size saturated
    // at UINT64_MAX.
    const uint64_t units = bytes / unit + (roundUp && bytes % unit != 0 ? 1 : 0);
    return std::to_string(units) + " " + name;
}

}  // namespace

std::string NeedsMoreMemoryReason(uint64_t needs, uint64_t limit, const char* limitName) {
    const bool small = limit < kMib;
    const uint64_t unit = small ? kKib : kMib;
    const char* name = small ? "KB" : "MB";
    return "needs " + SizeText(needs, unit, name, true) + ", more than " + limitName + " " +
           SizeText(limit, unit, name, false);
}
