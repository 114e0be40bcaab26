// A PNG file written again from its own scanlines: the same IHDR (not interlaced), PLTE and
// tRNS byte for byte, the same samples at the same depth, with only the row filters and the
// deflate stream chosen anew by the optimiser's search at an effort. Nothing of the picture
// can change, so a file that needs no fix can be made smaller without becoming another kind of
// file. Ancillary chunks are left to ChunkCarry. Any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// False, with out untouched, when the file's image data cannot be read as plain scanlines
// (RawScanlines.h). effort is 1-4. Throws std::bad_alloc when memory runs out.
bool RecompressPng(const uint8_t* file, size_t size, int effort, std::vector<uint8_t>& out);
