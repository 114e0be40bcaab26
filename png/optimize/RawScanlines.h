// A PNG file's own image data as plain scanlines: its IDAT stream inflated, every row's filter
// undone and, for an interlaced file, the seven passes put together into whole rows (PNG
// standard, sections 8 and 9). The samples stay exactly as stored, at the file's depth and in
// its colour type, so a writer can compress them again without touching a sample. Pure: it
// reads the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RawScanlines {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint8_t BitDepth = 0;
    uint8_t ColorType = 0;
    size_t RowBytes = 0;        // of one row, without a filter byte
    size_t FilterStride = 1;    // bytes per pixel for the row filters, at least one
    std::vector<uint8_t> Rows;  // Height rows of RowBytes each, from the top
};

// False when the file's header, image data or filters are not what PNG allows, a critical
// chunk's CRC does not match, or its rows
// would hold more than limit bytes; out is then unspecified.
bool ReadRawScanlines(const uint8_t* file, size_t size, size_t limit, RawScanlines& out);
