// The per-file fix shared by the window and the command line: read the file whole, decode it
// by its extension, run the alpha edge filter, encode it and replace the file safely. Every
// failure ends in the result; nothing is thrown and nothing is printed.
#pragma once

#include <string>

#include "app/FileOutcome.h"
#include "app/FixOptions.h"

FileResult FixFile(const std::string& path, const FixOptions& options);
