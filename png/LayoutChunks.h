// The ancillary chunks whose bytes are written in terms of the pixel layout, carried from one
// layout to another: bKGD (a grey level, a colour or a palette index at the image's depth) and
// sBIT (significant bits per channel), and whether an ICC profile's colour space still suits
// the image. Each translation gives false when the chunk cannot say the same thing in the new
// layout, and is then to be dropped. Pure functions of their arguments.
#pragma once

#include <cstdint>
#include <vector>

#include "png/SourceChunks.h"

// The background colour in the new layout: exact at a depth below 8, the high byte of a 16-bit
// sample at depth 8 (as the pixels are), the entry of the same colour in a new palette.
bool TranslateBackground(const std::vector<uint8_t>& data, const ImageLayout& from,
                         const ImageLayout& to, std::vector<uint8_t>& out);
// The significant bits in the new layout's channels, none above its sample depth; a channel the
// source did not have (alpha from a palette's tRNS) has all 8 bits.
bool TranslateSignificantBits(const std::vector<uint8_t>& data, const ImageLayout& from,
                              const ImageLayout& to, std::vector<uint8_t>& out);

// What an iCCP chunk's profile describes (PNG standard, section 11.3.2.3: an RGB profile for
// colour images, a grey one for grey images).
enum class ProfileSpace { Rgb, Grey, Unknown };
ProfileSpace ProfileSpaceOf(const std::vector<uint8_t>& iccp);
// Colour types 2, 3 and 6 are colour; 0 and 4 grey.
bool IsColourType(uint8_t colorType);
