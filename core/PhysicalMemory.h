// The machine's physical memory, the one place that asks the system for it.
#pragma once

#include <cstdint>

// Bytes of physical memory; 0 when the system does not say.
uint64_t PhysicalMemoryBytes();
