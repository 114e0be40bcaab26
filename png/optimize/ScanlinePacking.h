// The image's pixels as PNG scanlines of a sample format, before filtering: rows from the top,
// samples big-endian within a byte (PNG standard, section 7.2), the unused low bits of a row's
// last byte zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/ImageView.h"
#include "png/optimize/SampleFormat.h"

// The rows of a large image (kLargeImageBytes of pixel words or more) in a format of whole
// channels are packed when they are asked for instead of all at once: such a copy would be as
// large as the image itself, held beside the filtered data the optimiser makes from it. A row so
// packed stays valid until a row two further on is asked for, which serves filters that read a row
// and the one above it. One thread at a time may read the rows.
struct Scanlines {
    size_t RowBytes = 0;
    uint32_t Height = 0;
    std::vector<uint8_t> Bytes;  // Height rows of RowBytes each, or none when packed on demand
    std::function<void(uint32_t y, uint8_t* out)> PackRow;  // set when Bytes holds none

    const uint8_t* Row(uint32_t y) const {
        return PackRow ? PackedRow(y) : Bytes.data() + y * RowBytes;
    }

private:
    const uint8_t* PackedRow(uint32_t y) const;

    mutable std::vector<uint8_t> recent_[2];
    mutable uint32_t recentRow_[2] = {UINT32_MAX, UINT32_MAX};
};

// Images of 8-bit samples whose pixel words take this many bytes or more are optimised in less
// memory (OptimizeMemory.h): their rows are packed on demand, and the best filtered data of a
// single best trial is not kept while the other trials are filtered.
inline constexpr uint64_t kLargeImageBytes = uint64_t{4} << 20;

// Whether an image of 8-bit samples is that large; sides up to 2^32 - 1.
inline bool IsLargeImage(uint64_t width, uint64_t height) {
    return width * height >= kLargeImageBytes / 4;
}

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
