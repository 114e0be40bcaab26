#include "core/AllocationLimits.h"

#include <limits>

#include "core/PhysicalMemory.h"

bool AllocationFits(uint64_t bytes) {
    // Asked once, whichever thread comes first; constant after that. A machine that does not
    // say how much it has sets no limit here.
    static const uint64_t limit = [] {
        const uint64_t physical = PhysicalMemoryBytes();
        return physical == 0 ? std::numeric_limits<uint64_t>::max() : physical;
    }();
    return bytes <= limit;
}
