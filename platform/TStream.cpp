/*
 * Turns a short count from Read or Write into EStreamError; a count of zero or less does nothing.
 */
#include "platform/TStream.h"

#include "core/Exception.h"

void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count > 0 && Read(buffer, count) != count) {
        throw EStreamError("Stream read error");
    }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count > 0 && Write(buffer, count) != count) {
        throw EStreamError("Stream write error");
    }
}
