/*
 * Generates repeatable test pictures, encodes them as PNG without using the codec, and computes
 * the colour a decoder should show for each pixel. Encoding and expectation both start from the
 * same stored samples, so a test can compare a decoded image with values the codec had no part in.
 * Samples are packed into rows, filtered, optionally split into interlace passes, and then
 * compressed and framed by the shared PNG helpers.
 */
#include "png/SyntheticPicture.h"

#include <algorithm>
#include <cstdlib>

namespace pngtest {

namespace {

// A pass takes the pixels at start, start + step and so on in each direction. {0, 4, 8, 8} takes
// columns 4, 12, 20 of rows 0, 8, 16.
struct PassGeometry {
    uint32_t rowStart, colStart, rowStep, colStep;
};
// Adam7, PNG standard section 8.2.
const PassGeometry kPasses[7] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                 {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

// Packs the samples of the listed columns of row y, most significant bits first.
Bytes PackColumns(const Picture& p, uint32_t y, const std::vector<uint32_t>& columns) {
    const uint32_t channels = p.Channels();
    // Rounded up to whole bytes below; unused bits at the end of a row stay zero.
    const uint32_t bits = channels * p.bitDepth * static_cast<uint32_t>(columns.size());
    Bytes out((bits + 7) / 8, 0);
    uint32_t at = 0;
    for (uint32_t x : columns) {
        for (uint32_t c = 0; c < channels; ++c) {
            uint16_t v = p.Sample(x, y, c);
            if (p.bitDepth == 16) {
                out[at / 8] = static_cast<uint8_t>(v >> 8);
                out[at / 8 + 1] = static_cast<uint8_t>(v);
            } else if (p.bitDepth == 8) {
                out[at / 8] = static_cast<uint8_t>(v);
            } else {
                // OR works because the buffer starts at zero and samples fit their depth. At depth
                // 2 and bit offset 4 the shift is 8 - 2 - 4 = 2.
                out[at / 8] |= static_cast<uint8_t>(v << (8 - p.bitDepth - at % 8));
            }
            at += p.bitDepth;
        }
    }
    return out;
}

int Predict(int type, int left, int up, int upLeft) {
    switch (type) {
        case 1:
            return left;
        case 2:
            return up;
        case 3:
            return (left + up) / 2;
        case 4: {
            int p = left + up - upLeft;
            int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
            // Ties go to left, then up, then upLeft, and a decoder must break them the same way.
            // Left 10, up 20, upLeft 15 give p = 15 and distances 5, 5, 0, so upLeft wins.
            return pa <= pb && pa <= pc ? left : (pb <= pc ? up : upLeft);
        }
        default:
            return 0;
    }
}

// Appends the filter byte and the filtered row; prev is the previous packed row of the same
// pass (empty before the first).
void AppendFiltered(Bytes& out, const Bytes& row, const Bytes& prev, uint8_t type, size_t stride) {
    out.push_back(type);
    for (size_t i = 0; i < row.size(); ++i) {
        int left = i >= stride ? row[i - stride] : 0;
        int up = prev.empty() ? 0 : prev[i];
        int upLeft = (i >= stride && !prev.empty()) ? prev[i - stride] : 0;
        // Predictions use the unfiltered bytes, and the cast wraps modulo 256: 5 - 10 is stored as
        // 251.
        out.push_back(static_cast<uint8_t>(row[i] - Predict(type, left, up, upLeft)));
    }
}

}  // namespace

uint32_t Picture::Channels() const {
    // Indexed by colour type, which must be 0 to 6; the zeros mark types that do not exist.
    const uint32_t channels[] = {1, 0, 3, 1, 2, 0, 4};
    return channels[colorType];
}

uint16_t Picture::Sample(uint32_t x, uint32_t y, uint32_t channel) const {
    return samples[(static_cast<size_t>(y) * width + x) * Channels() + channel];
}

Picture MakePicture(uint32_t width, uint32_t height, uint8_t colorType, uint8_t bitDepth) {
    Picture p{width, height, colorType, bitDepth, {}};
    const uint32_t limit = 1u << bitDepth;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (uint32_t c = 0; c < p.Channels(); ++c) {
                // Unsigned arithmetic wraps by definition, so every run yields the same samples.
                // They are appended by row, column and channel, the order Sample indexes.
                uint32_t v = (x * 37 + y * 101 + c * 53 + x * y * 7) * 2654435761u;
                p.samples.push_back(static_cast<uint16_t>((v >> 13) % limit));
            }
        }
    }
    return p;
}

Bytes RawImageData(const Picture& p, bool interlaced, uint8_t filterType) {
    // Filters look back one whole pixel, but at least one byte: 16-bit RGB gives 6, 1-bit grey
    // gives 1.
    const size_t stride = std::max<size_t>(1, p.Channels() * p.bitDepth / 8);
    Bytes out;
    const PassGeometry whole = {0, 0, 1, 1};
    const int passes = interlaced ? 7 : 1;
    for (int i = 0; i < passes; ++i) {
        const PassGeometry& g = interlaced ? kPasses[i] : whole;
        std::vector<uint32_t> columns;
        for (uint32_t x = g.colStart; x < p.width; x += g.colStep) {
            columns.push_back(x);
        }
        // A pass without columns must add nothing, not even filter bytes. At width 4 the second
        // pass, starting at column 4, is empty.
        if (columns.empty()) {
            continue;
        }
        // Each pass is filtered as an image of its own, so its first row has no row above.
        Bytes prev;
        for (uint32_t y = g.rowStart; y < p.height; y += g.rowStep) {
            Bytes row = PackColumns(p, y, columns);
            AppendFiltered(out, row, prev, filterType, stride);
            prev = row;
        }
    }
    return out;
}

Bytes TestPalette() {
    Bytes palette;
    for (int i = 0; i < 256; ++i) {
        // Components wrap at 256, as ExpectedColour repeats with its masks: entry 100 is 44, 245,
        // 190. Change both together.
        palette.insert(palette.end(), {static_cast<uint8_t>(3 * i), static_cast<uint8_t>(5 * i + 1),
                                       static_cast<uint8_t>(7 * i + 2)});
    }
    return palette;
}

Rgba ExpectedColour(const Picture& p, uint32_t x, uint32_t y) {
    auto level = [&](uint32_t channel) {
        uint32_t v = p.Sample(x, y, channel);
        // 16-bit samples keep their high byte; smaller ones are scaled to 0..255, so a 4-bit 10
        // becomes 10 * 255 / 15 = 170.
        return static_cast<int>(p.bitDepth == 16 ? v >> 8 : v * 255 / ((1u << p.bitDepth) - 1));
    };
    switch (p.colorType) {
        case 0:
            return {level(0), level(0), level(0), -1};
        case 2:
            return {level(0), level(1), level(2), -1};
        case 3: {
            int i = p.Sample(x, y, 0);
            return {(3 * i) & 0xFF, (5 * i + 1) & 0xFF, (7 * i + 2) & 0xFF, -1};
        }
        case 4:
            return {level(0), level(0), level(0), level(1)};
        default:
            return {level(0), level(1), level(2), level(3)};
    }
}

Bytes EncodePicture(const Picture& p, bool interlaced, uint8_t filterType, size_t idatSize) {
    Bytes palette;
    if (p.colorType == 3) {
        Bytes entries = TestPalette();
        // Keeps three bytes for each possible index: depth 4 leaves 48 bytes, or 16 entries.
        entries.resize(3u << p.bitDepth);
        palette = Chunk("PLTE", entries);
    }
    return MakePngWith(HeaderData(p.width, p.height, p.bitDepth, p.colorType, interlaced ? 1 : 0),
                       palette, RawImageData(p, interlaced, filterType), idatSize);
}

}  // namespace pngtest
