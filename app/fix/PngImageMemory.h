// The memory the PNG codec takes for one file, from its IHDR (ImageMemory.h). Any thread may
// call it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/fix/ImageCodecOptions.h"
#include "app/fix/ImageMemory.h"

ImageMemory PngImageMemory(const uint8_t* head, size_t headSize, uint64_t fileSize,
                           const ImageCodecOptions& options);
