// The optimising encoder's one error class.
#pragma once

#include "core/Exception.h"

// A view or settings the encoder cannot use (an empty image, a side above 65535, an effort
// outside 1-4, a missing row pointer), or a compressor that could not be made.
class EPngOptimizeError : public Exception {
public:
    using Exception::Exception;
};
