// Byte streams. Reads report how many bytes were delivered instead of failing on a short read,
// which is what the PNG reader relies on to find the end of its input. Positions are 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; returns how many were delivered (0 at the end).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes count bytes; returns how many were written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position by offset (may be negative); returns the new position. A position
    // before the start is clamped to 0; one past the end is allowed and reads nothing.
    virtual int64_t Seek(int64_t offset) = 0;
    virtual int64_t Position() const = 0;
    virtual int64_t Size() const = 0;

    // Reads exactly count bytes or throws EStreamError.
    void ReadBuffer(void* buffer, int64_t count);
    // Writes exactly count bytes or throws EStreamError.
    void WriteBuffer(const void* buffer, int64_t count);
};
