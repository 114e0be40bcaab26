// CRC-32 of PNG and zlib (reflected polynomial 0xEDB88320). A chunk's CRC is the complement of
// UpdateCrc(UpdateCrc(0xFFFFFFFF, type, 4), data, length) and is stored big-endian after the
// data (PNG standard, section 5.3).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// The process-wide lookup table and whether it has been filled. Any number of threads may call
// UpdateCrc at once: the first one to find the flag clear fills the table under a lock and then
// sets the flag, so a reader that sees it set also sees every entry.
extern std::array<uint32_t, 256> CrcTable;
extern std::atomic<bool> CrcTableBuilt;

// Fills CrcTable and sets CrcTableBuilt; does nothing when another thread filled it meanwhile.
void BuildCrcTable();
// Forgets the table, so that the next UpdateCrc builds it again. Program start only, before any
// other thread uses the codec: a thread reading the table while it is refilled would race.
void MarkCrcTableNotBuilt();

// Continues a CRC over count bytes without inverting the register at either end; callers
// start from 0xFFFFFFFF and store the complement. A count of 0 or less changes nothing.
uint32_t UpdateCrc(uint32_t crc, const void* bytes, int64_t count);

// The complement of UpdateCrc over type and data: the value a chunk stores in its CRC field.
uint32_t ChunkCrc(const uint8_t type[4], const uint8_t* data, int64_t length);

// Compares a CRC field read from a stream with the complement of a running CRC. Fuzzing builds
// may accept every field so that the fuzzer reaches the code behind the checks.
bool StoredCrcMatches(uint32_t storedField, uint32_t runningCrc);
