// The first step of every way a file is loaded for the fix: the whole file read into memory,
// so that it is open only for one read and decoded without touching the disk again.
#pragma once

#include <string>

#include "app/fix/FileOutcome.h"

class TMemoryStream;

// Reads the file whole into bytes and records its size in result (as found, and as left for
// now); false with the outcome and its reason in result when it cannot be read or is not a
// regular file. Any thread may call it.
bool ReadSourceFile(const std::string& path, TMemoryStream& bytes, FileResult& result);
