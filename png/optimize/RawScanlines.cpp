/*
 * Turns a PNG file's bytes into unfiltered rows. One walk over the chunks picks up the header
 * fields and joins the IDAT payloads; the sizes the header implies are then computed and held
 * against the limit before anything is inflated. The inflated length must equal the computed size
 * exactly, because the row loops index the data without bounds checks of their own. A plain image
 * is unfiltered straight into the result, an interlaced one pass by pass into a temporary buffer
 * whose pixels are then spread to their places.
 */
#include "png/optimize/RawScanlines.h"

#include <cstring>
#include <string>

#include "core/CheckedSize.h"
#include "png/format/Adam7.h"
#include "png/format/ByteOrder.h"
#include "png/format/ChunkFrames.h"
#include "png/format/ChunkType.h"
#include "png/format/PngFormat.h"
#include "png/format/ZlibSession.h"

namespace {

// Rounds up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2. On false, out is left as it
// was.
bool RowBytesFor(uint32_t width, uint32_t bitsPerPixel, size_t& out) {
    uint64_t bits = 0;
    if (!CheckedMul(width, bitsPerPixel, bits)) {
        return false;
    }
    out = static_cast<size_t>((bits + 7) / 8);
    return true;
}

// Returns whichever of a (left), b (above) and c (upper left) lies nearest to a + b - c. Ties go
// to a, then b, an order PNG fixes, so the comparisons must stay <=. For a = 10, b = 20, c = 12, p
// is 18, the distances are 8, 2 and 6, and the result is 20.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes the filter of one row in place; up is the row above, unfiltered (zeros for the first).
bool UndoFilter(uint8_t type, uint8_t* row, const uint8_t* up, size_t n, size_t d) {
    // Runs left to right because row[i - d] must already hold its unfiltered value when it serves
    // as a.
    for (size_t i = 0; i < n; ++i) {
        const int a = i >= d ? row[i - d] : 0;
        const int b = up[i];
        const int c = i >= d ? up[i - d] : 0;
        int predicted = 0;
        switch (type) {
            case 0:
                return true;
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                // The sum is taken in int, so it does not wrap at 256: 200 and 100 give 150.
                predicted = (a + b) / 2;
                break;
            case 4:
                predicted = Paeth(a, b, c);
                break;
            default:
                return false;
        }
        // Filters work modulo 256: 250 + 10 is stored as 4.
        row[i] = static_cast<uint8_t>(row[i] + predicted);
    }
    return type <= 4;
}

// Unfilters height rows of rowBytes starting at data[at], each after its filter byte, into
// rows; at moves past them.
bool UnfilterRows(const std::vector<uint8_t>& data, size_t& at, uint32_t height, size_t rowBytes,
                  size_t stride, std::vector<uint8_t>& rows) {
    rows.assign(rowBytes * height, 0);
    const std::vector<uint8_t> zeros(rowBytes, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t type = data[at];
        uint8_t* row = rows.data() + y * rowBytes;
        std::memcpy(row, data.data() + at + 1, rowBytes);
        // The first row has nothing above it. Each interlace pass comes through its own call, so
        // it starts from zeros too and never sees the pass before.
        const uint8_t* up = y == 0 ? zeros.data() : row - rowBytes;
        if (!UndoFilter(type, row, up, rowBytes, stride)) {
            return false;
        }
        at += rowBytes + 1;
    }
    return true;
}

// Copies pixel px of a pass row to pixel x of a whole row, at any bits per pixel.
void CopyPixel(const uint8_t* from, uint32_t px, uint8_t* to, uint32_t x, uint32_t bits) {
    if (bits >= 8) {
        const size_t bytes = bits / 8;
        std::memcpy(to + x * bytes, from + px * bytes, bytes);
        return;
    }
    // Below 8 bits a pixel takes 1, 2 or 4 bits, which divide a byte evenly, so it never straddles
    // two bytes. At 2 bits, pixel 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4.
    const uint32_t mask = (1u << bits) - 1;
    const uint64_t fromBit = uint64_t{px} * bits;
    const uint64_t toBit = uint64_t{x} * bits;
    const uint32_t value = (from[fromBit / 8] >> (8 - bits - fromBit % 8)) & mask;
    const uint32_t shift = 8 - bits - static_cast<uint32_t>(toBit % 8);
    // Clears just the target pixel's bits before setting them, since neighbours in the same byte
    // may have come from an earlier pass.
    to[toBit / 8] = static_cast<uint8_t>((to[toBit / 8] & ~(mask << shift)) | value << shift);
}

// Expects out's sizes to be set and data to have the length ImageDataBytes computed; at runs on
// through the passes, which lie one after another.
bool ReadInterlaced(const std::vector<uint8_t>& data, uint32_t bits, RawScanlines& out) {
    out.Rows.assign(out.RowBytes * out.Height, 0);
    size_t at = 0;
    std::vector<uint8_t> pass;
    for (const TAdam7Pass& p : kAdam7Passes) {
        const uint32_t width = Adam7PassWidth(p, out.Width);
        const uint32_t height = Adam7PassHeight(p, out.Height);
        if (width == 0 || height == 0) {
            // An empty pass has no bytes in the stream, not even filter bytes, so at must not
            // move.
            continue;
        }
        size_t rowBytes = 0;
        // The result needs no check: ImageDataBytes has already made this same computation for the
        // pass.
        RowBytesFor(width, bits, rowBytes);
        if (!UnfilterRows(data, at, height, rowBytes, out.FilterStride, pass)) {
            return false;
        }
        for (uint32_t py = 0; py < height; ++py) {
            // The third pass starts at row 4 and column 0 with steps of 8 and 4, so its pixel 1 in
            // row 0 lands at row 4, column 4.
            uint8_t* row = out.Rows.data() + (p.RowStart + py * p.RowStep) * out.RowBytes;
            for (uint32_t px = 0; px < width; ++px) {
                CopyPixel(pass.data() + py * rowBytes, px, row, p.ColStart + px * p.ColStep, bits);
            }
        }
    }
    return true;
}

// The bytes of the inflated image data: every pass's rows with their filter bytes.
bool ImageDataBytes(const RawScanlines& image, bool interlaced, uint32_t bits, uint64_t& total) {
    total = 0;
    if (!interlaced) {
        return CheckedMul(image.RowBytes + 1, image.Height, total);
    }
    // Passes have more rows in sum than the image, hence more filter bytes: 8 x 8 pixels of 8 bits
    // take 72 bytes plain but 64 + 15 = 79 interlaced.
    for (const TAdam7Pass& p : kAdam7Passes) {
        const uint32_t width = Adam7PassWidth(p, image.Width);
        const uint32_t height = Adam7PassHeight(p, image.Height);
        size_t rowBytes = 0;
        uint64_t passBytes = 0;
        if (width == 0 || height == 0) {
            continue;
        }
        if (!RowBytesFor(width, bits, rowBytes) || !CheckedMul(rowBytes + 1, height, passBytes) ||
            !CheckedAdd(total, passBytes, total)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ReadRawScanlines(const uint8_t* file, size_t size, size_t limit, RawScanlines& out) {
    std::vector<uint8_t> compressed;
    bool interlaced = false;
    bool header = false;
    size_t at = kFirstChunkOffset;
    ChunkFrame frame;
    while (NextChunkFrame(file, size, at, frame) && !TypeIs(frame.Type, kChunkIEND)) {
        // A wrong CRC in an ancillary chunk is passed over, as nothing is read from such chunks
        // here.
        if (IsCriticalType(frame.Type) && !frame.CrcMatches) {
            return false;
        }
        if (TypeIs(frame.Type, kChunkIHDR) && frame.Length == 13) {
            out.Width = ReadBigEndian32(frame.Data);
            out.Height = ReadBigEndian32(frame.Data + 4);
            out.BitDepth = frame.Data[8];
            out.ColorType = frame.Data[9];
            interlaced = frame.Data[12] == 1;
            header = frame.Data[10] == 0 && frame.Data[11] == 0 && frame.Data[12] <= 1;
        } else if (TypeIs(frame.Type, kChunkIDAT)) {
            // The payloads form one zlib stream; where it was cut into chunks means nothing.
            compressed.insert(compressed.end(), frame.Data, frame.Data + frame.Length);
        }
    }
    const uint32_t samples = SamplesPerPixel(out.ColorType);
    if (!header || samples == 0 || !AllowedBitDepth(out.ColorType, out.BitDepth) ||
        out.Width == 0 || out.Height == 0) {
        return false;
    }
    const uint32_t bits = samples * out.BitDepth;
    out.FilterStride = bits < 8 ? 1 : bits / 8;
    uint64_t rowsBytes = 0;
    uint64_t dataBytes = 0;
    // RowBytes must be set first, as ImageDataBytes reads it for plain images.
    if (!RowBytesFor(out.Width, bits, out.RowBytes) ||
        !CheckedMul(out.RowBytes, out.Height, rowsBytes) || rowsBytes > limit ||
        !ImageDataBytes(out, interlaced, bits, dataBytes) || dataBytes > limit) {
        return false;
    }
    std::vector<uint8_t> data;
    std::string error;
    if (!InflateWholeBuffer(compressed.data(), compressed.size(), data, error,
                            static_cast<size_t>(dataBytes)) ||
        data.size() != dataBytes) {
        return false;
    }
    if (interlaced) {
        return ReadInterlaced(data, bits, out);
    }
    size_t from = 0;
    return UnfilterRows(data, from, out.Height, out.RowBytes, out.FilterStride, out.Rows);
}
