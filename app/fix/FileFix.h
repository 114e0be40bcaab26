// The per-file fix shared by the window and the command line: read the source whole, decode it
// by its format (ImageFormats), run the alpha edge filter, encode it and replace the target
// safely. Every failure ends in the result; nothing is thrown and nothing is printed. Any
// thread may fix a file, as long as no two files are fixed into one target at the same time.
#pragma once

#include <string>

#include "app/fix/FileOutcome.h"
#include "app/fix/FixOptions.h"

// target is where the result goes: the source itself to fix it in place, or another path,
// whose missing folders are then created; such a target that already holds exactly the
// result's bytes is left as it is (and the file still counts as fixed).
FileResult FixFile(const std::string& source, const std::string& target, const FixOptions& options);
