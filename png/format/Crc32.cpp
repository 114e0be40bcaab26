/*
 * Computes PNG's CRC-32 by handing the bytes to zlib and converting between zlib's inverted value
 * and the raw register. Because the register stays raw between calls, a chunk's type and data can
 * be fed in separately.
 */
#include "png/format/Crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <mutex>

std::array<uint32_t, 256> CrcTable{};
std::atomic<bool> CrcTableBuilt = false;

namespace {

std::mutex crcTableMutex;

}  // namespace

void BuildCrcTable() {
    std::lock_guard<std::mutex> lock(crcTableMutex);
    // Checked again under the lock, since another thread may have filled the table while this one
    // waited.
    if (CrcTableBuilt.load(std::memory_order_relaxed)) {
        return;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            // For n = 0x80, seven shifts leave 1 and the eighth step gives 0xEDB88320.
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        CrcTable[n] = c;
    }
    CrcTableBuilt.store(true, std::memory_order_release);
}

void MarkCrcTableNotBuilt() {
    CrcTableBuilt.store(false, std::memory_order_release);
}

uint32_t UpdateCrc(uint32_t crc, const void* bytes, int64_t count) {
    if (!CrcTableBuilt.load(std::memory_order_acquire)) {
        BuildCrcTable();
    }
    // zlib computes the same CRC with the register inverted at both ends, many bytes at a time,
    // so undoing its inversions gives exactly the table-driven result.
    const auto* p = static_cast<const Bytef*>(bytes);
    // A starting register of 0xFFFFFFFF becomes 0, zlib's own initial value.
    uLong c = ~crc & 0xFFFFFFFFu;
    while (count > 0) {
        auto piece = static_cast<uInt>(std::min<int64_t>(count, std::numeric_limits<uInt>::max()));
        c = crc32(c, p, piece);
        p += piece;
        count -= piece;
    }
    return ~static_cast<uint32_t>(c);
}

uint32_t ChunkCrc(const uint8_t type[4], const uint8_t* data, int64_t length) {
    return ~UpdateCrc(UpdateCrc(0xFFFFFFFFu, type, 4), data, length);
}

// Pass the raw register, not a ChunkCrc result, which is already complemented.
bool StoredCrcMatches(uint32_t storedField, uint32_t runningCrc) {
#ifdef QX_FUZZ_SKIP_CRC
    (void)storedField;
    (void)runningCrc;
    return true;
#else
    return storedField == ~runningCrc;
#endif
}
