// The image's pixels as PNG scanlines of a sample format, before filtering: rows from the top,
// samples big-endian within a byte (PNG standard, section 7.2), the unused low bits of a row's
// last byte zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ImageView.h"
#include "png/optimize/SampleFormat.h"

struct Scanlines {
    size_t RowBytes = 0;
    uint32_t Height = 0;
    std::vector<uint8_t> Bytes;  // Height rows of RowBytes each

    const uint8_t* Row(uint32_t y) const { return Bytes.data() + y * RowBytes; }
};

// Bytes of one row of width pixels; false when that does not fit in size_t.
bool ScanlineBytes(uint32_t width, const SampleFormat& format, size_t& rowBytes);

// The format must hold every pixel exactly: grey formats only grey images, formats without
// alpha only opaque ones, a palette every word of the image, a grey depth below 8 only values
// that depth holds. Throws EPngOptimizeError when the rows would not fit in memory's address
// range.
Scanlines PackScanlines(const ImageView<const uint8_t>& image, const SampleFormat& format);
// The same for 16-bit samples, in a format of depth 16 (RGBA, RGB, grey with alpha or grey),
// each sample big-endian (PNG standard, section 7.1).
Scanlines PackScanlines(const ImageView<const uint16_t>& image, const SampleFormat& format);
