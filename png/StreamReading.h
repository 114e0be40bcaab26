// Reading from the codec's streams. A stream may deliver fewer bytes than asked; these helpers
// keep asking until the count is reached or the stream has nothing more, so that a short
// count always means the end of the data.
#pragma once

#include <cstdint>

class TStream;

// Reads up to count bytes; returns how many arrived.
int64_t ReadAvailable(TStream& stream, void* buffer, int64_t count);

// Bytes left between the position and the end, or -1 when the stream cannot tell.
int64_t RemainingBytes(const TStream& stream);
