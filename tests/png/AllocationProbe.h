// Watches the sizes requested from operator new while a probe object lives, so that a test can
// show that a length field in a file did not turn into an allocation of that size. The test
// executable replaces the global operator new for this.
#pragma once

#include <cstddef>

namespace pngtest {

class LargestAllocationProbe {
public:
    LargestAllocationProbe();
    ~LargestAllocationProbe();
    LargestAllocationProbe(const LargestAllocationProbe&) = delete;
    LargestAllocationProbe& operator=(const LargestAllocationProbe&) = delete;

    // The largest single request since the probe was made.
    size_t Largest() const;
};

}  // namespace pngtest
