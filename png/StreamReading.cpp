/*
 * Turns partial stream reads into one full count and measures what a stream has left.
 */
#include "png/StreamReading.h"

#include "platform/TStream.h"

int64_t ReadAvailable(TStream& stream, void* buffer, int64_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    int64_t total = 0;
    while (total < count) {
        int64_t got = stream.Read(p + total, count - total);
        // A negative result ends the loop like zero, so callers see only a short count.
        if (got <= 0) {
            break;
        }
        total += got;
    }
    return total;
}

int64_t RemainingBytes(const TStream& stream) {
    int64_t size = stream.Size();
    int64_t position = stream.Position();
    return size >= position ? size - position : -1;
}
