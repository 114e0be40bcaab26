// The bytes of a whole PNG file around a compressed image: signature, IHDR, PLTE and tRNS for a
// palette, the zlib stream in IDAT chunks, IEND (PNG standard, section 5).
#pragma once

#include <cstdint>
#include <vector>

#include "core/ImageView.h"
#include "png/optimize/SampleFormat.h"

// One IDAT chunk holds the whole stream up to the largest chunk length PNG allows; a longer
// stream is cut into chunks of that length.
std::vector<uint8_t> AssemblePngFile(uint32_t width, uint32_t height, const SampleFormat& format,
                                     const std::vector<uint8_t>& zlibStream);
