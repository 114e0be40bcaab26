// The memory the BMP reader and writer take for one file, from its headers (ImageMemory.h).
// Any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/fix/ImageMemory.h"

ImageMemory BmpImageMemory(const uint8_t* head, size_t headSize, uint64_t fileSize);
