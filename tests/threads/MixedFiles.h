// The mixed folder the many-threads tests work on: PNG files with alpha in every layout the tool
// rewrites (8- and 16-bit RGBA and grey with alpha, interlaced or not, small and large enough for
// the pool of large pixel buffers), files it leaves alone (no alpha, animated, 24-bit and opaque
// 32-bit BMP) and damaged ones. Generated files are written by libpng or laid out field by field;
// the rest are PngSuite images from the test data.
#pragma once

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace threadtest {

// What the tool does to a file of the set.
enum class Expect { Rewritten, Untouched };

struct MixedFile {
    std::string name;  // with its extension, which the pipeline dispatches on
    testsupport::Bytes bytes;
    Expect expect;
};

// The same set every call (deterministic content).
const std::vector<MixedFile>& MixedFiles();

// Writes every file of the set into the folder under its own name with the prefix.
void WriteMixedFiles(const std::string& folder, const std::string& prefix);

}  // namespace threadtest
