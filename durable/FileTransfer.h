// Whole-buffer reads and writes on an open file that go on after short transfers and
// interruptions, for the safe writer and for putting its leftovers back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes every byte at the current position; false (errno set) when the system refuses.
bool WriteAll(int fd, const uint8_t* data, size_t size);
// Puts data at the start of the file and cuts the file to its length.
bool OverwriteAll(int fd, const uint8_t* data, size_t size);
// Reads the whole file from its start; sizeHint is what the file measured.
bool ReadWholeFile(int fd, uint64_t sizeHint, std::vector<uint8_t>& content);
