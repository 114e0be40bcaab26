/*
 * Multiplies the system's page count by its page size.
 */
#include "core/PhysicalMemory.h"

#include <unistd.h>

#include "core/CheckedSize.h"

uint64_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // A failed sysconf gives -1, which the casts below would make huge.
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return SaturatingMul(static_cast<uint64_t>(pages), static_cast<uint64_t>(pageSize));
}
