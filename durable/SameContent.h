// Whether a file already holds given bytes, so that a writer can leave it alone: its content,
// times and inode then stay as they were. Any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// True only when path names a regular file (after following links) of exactly size bytes equal
// to data; false when it differs, is missing, or cannot be read.
bool FileHoldsBytes(const std::string& path, const uint8_t* data, size_t size);
