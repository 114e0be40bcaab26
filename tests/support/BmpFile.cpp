/*
 * Turns the fields of a BmpFile into the bytes of a BMP file and makes common pixel and colour
 * table contents for it. Build computes the sizes and offsets first and then appends each part in
 * file order, so DataOffset and Build must agree on which parts are present and how long they are.
 * Pixels are taken as they stand, while Rows32 puts rows into file order beforehand. Fields are
 * not checked for consistency, which lets a test describe a malformed file.
 */
#include "support/BmpFile.h"

namespace testsupport {

void Put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

uint32_t Get32(const Bytes& in, size_t at) {
    // The top byte is widened before the shift, because 0x80 or more shifted by 24 does not fit a
    // signed int. The caller must make sure that four bytes follow at.
    return in[at] | in[at + 1] << 8 | in[at + 2] << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}

uint32_t BmpFile::MaskBytesAfterHeader() const {
    // Larger headers hold the masks inside their own size, so counting them here would move the
    // pixel offset. Three masks give 12 bytes.
    return headerSize == 40 ? 4 * static_cast<uint32_t>(masks.size()) : 0;
}

uint32_t BmpFile::DataOffset() const {
    // The core header has 3-byte colour entries, the others 4-byte ones. A core header with 2
    // colours puts the pixels at 14 + 12 + 6 = 32.
    uint32_t entry = headerSize == 12 ? 3 : 4;
    return 14 + headerSize + MaskBytesAfterHeader() +
           entry * static_cast<uint32_t>(colorTable.size()) + gap;
}

Bytes BmpFile::Build() const {
    Bytes out{'B', 'M'};
    Put32(out, DataOffset() + static_cast<uint32_t>(pixels.size()));
    Put32(out, 0);
    Put32(out, DataOffset());
    Put32(out, headerSize);
    if (headerSize == 12) {
        Put16(out, static_cast<uint16_t>(width));
        Put16(out, static_cast<uint16_t>(height));
        Put16(out, planes);
        Put16(out, bitCount);
    } else {
        // A negative height keeps its two's complement bits, which is how a top-down file is
        // marked.
        Put32(out, static_cast<uint32_t>(width));
        Put32(out, static_cast<uint32_t>(height));
        Put16(out, planes);
        Put16(out, bitCount);
        Put32(out, compression);
        Put32(out, static_cast<uint32_t>(pixels.size()));
        Put32(out, static_cast<uint32_t>(xPelsPerMeter));
        Put32(out, static_cast<uint32_t>(yPelsPerMeter));
        Put32(out, colorsUsed);
        Put32(out, colorsImportant);
        // Apart from 12, headerSize must be at least 40, or this would wrap around. A 108-byte
        // header with four masks leaves 68 - 16 = 52 bytes of filler.
        size_t extra = headerSize - 40;
        if (headerSize >= 52) {
            for (uint32_t m : masks) {
                Put32(out, m);
            }
            extra -= 4 * masks.size();
        }
        out.insert(out.end(), extra, 0x5A);  // colour space and the like: never read
    }
    if (headerSize == 40) {
        for (uint32_t m : masks) {
            Put32(out, m);
        }
    }
    for (uint32_t c : colorTable) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c >> 16));
        if (headerSize != 12) {
            out.push_back(0);
        }
    }
    out.insert(out.end(), gap, 0xEE);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

Bytes Rows32(const std::vector<uint32_t>& topFirst, int32_t width, bool topDown) {
    Bytes out;
    // The width must not be zero, and pixels beyond the last full row are left out.
    int32_t rows = static_cast<int32_t>(topFirst.size()) / width;
    for (int32_t i = 0; i < rows; ++i) {
        // With 3 rows stored bottom-up, the rows are written in the order 2, 1, 0.
        int32_t y = topDown ? i : rows - 1 - i;
        for (int32_t x = 0; x < width; ++x) {
            Put32(out, topFirst[static_cast<size_t>(y) * width + x]);
        }
    }
    return out;
}

Bytes Make32BitBmp(int32_t width, int32_t height, const std::vector<uint32_t>& topFirst) {
    BmpFile file;
    file.width = width;
    file.height = height;
    file.xPelsPerMeter = 0;
    file.yPelsPerMeter = 0;
    file.pixels = Rows32(topFirst, width, false);
    return file.Build();
}

std::vector<uint32_t> GreyRamp(uint32_t n) {
    std::vector<uint32_t> table;
    for (uint32_t i = 0; i < n; ++i) {
        // Repeats the level in all three colour bytes: 5 becomes 0x050505. This holds up to level
        // 255.
        table.push_back(i * 0x010101u);
    }
    return table;
}

}  // namespace testsupport
