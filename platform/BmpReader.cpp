/*
 * Decodes a BMP file front to back: file header, core or info header, masks, colour table, gap and
 * pixels. Each step leaves the stream where the next one begins, so the calls in ReadBmpFile
 * cannot change places. The fields gather in one BmpHeader, whose values are checked before they
 * size a table or a pixel buffer. Data that fails a check ends in EInvalidGraphic through
 * RefuseBitmap, but a file that lacks a smaller part of its pixels is still accepted.
 */
#include "platform/BmpReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/AllocationLimits.h"
#include "core/CheckedSize.h"
#include "core/Exception.h"
#include "platform/BmpLayout.h"
#include "platform/MaskedChannel.h"
#include "platform/TStream.h"

namespace {

// The header fields in the 40-byte form; a core header is widened into it.
struct BmpHeader {
    uint32_t dataOffset = 0;
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    // Keeps this value for a core header, which has no compression field.
    uint32_t compression = BI_RGB;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
    // Red, green, blue, the order in which EffectiveMasks reads them.
    std::array<uint32_t, 3> masks{};
    // Nonzero only for a 40-byte header with BI_BITFIELDS, whose masks follow it. Larger headers
    // already count their masks in headerSize, so adding them here would shift the expected end of
    // the table.
    uint32_t maskBytesAfterHeader = 0;
};

[[noreturn]] void RefuseBitmap(const std::string& reason) {
    throw EInvalidGraphic("Bitmap image is not valid: " + reason);
}

int64_t BytesLeft(const TStream& stream) {
    // A position past the end counts as nothing left. Callers cast the result to unsigned, where a
    // negative number would turn into a huge one.
    return std::max<int64_t>(0, stream.Size() - stream.Position());
}

void ReadField(TStream& stream, void* buffer, int64_t count, const char* what) {
    if (stream.Read(buffer, count) != count) {
        RefuseBitmap(std::string("file ends inside the ") + what);
    }
}

void SkipBytes(TStream& stream, uint64_t count, const char* what) {
    // Checked before seeking, so that a file cut short is refused here with the name of the part
    // that is missing.
    if (count > static_cast<uint64_t>(BytesLeft(stream))) {
        RefuseBitmap(std::string("file ends inside the ") + what);
    }
    stream.Seek(static_cast<int64_t>(count));
}

void ReadFileHeader(TStream& stream, BmpHeader& header) {
    // The four extra bytes are the size field of the header that follows, needed to tell which
    // kind it is. This is why the two header readers below take 4 bytes less than the full size,
    // with offsets counted from after that field.
    uint8_t bytes[kBmpFileHeaderSize + 4];
    ReadField(stream, bytes, sizeof(bytes), "file header");
    if (GetLittleEndian16(bytes) != kBmpSignature) {
        RefuseBitmap("no BM signature");
    }
    header.dataOffset = GetLittleEndian32(bytes + 10);
    header.headerSize = GetLittleEndian32(bytes + 14);
}

void ReadCoreHeader(TStream& stream, BmpHeader& header) {
    uint8_t bytes[kBmpCoreHeaderSize - 4];
    ReadField(stream, bytes, sizeof(bytes), "core header");
    // Both sides are unsigned 16-bit values, so the height is never negative and the rows of such
    // a file are bottom-up.
    header.width = GetLittleEndian16(bytes);
    header.height = GetLittleEndian16(bytes + 2);
    header.planes = GetLittleEndian16(bytes + 4);
    header.bitCount = GetLittleEndian16(bytes + 6);
}

// Reads the 40-byte part and the masks that headers of 52 bytes and more hold, then skips
// whatever else a larger header carries (colour space, gamma, profile): none of it is kept.
void ReadInfoHeader(TStream& stream, BmpHeader& header) {
    uint8_t bytes[kBmpInfoHeaderSize - 4];
    ReadField(stream, bytes, sizeof(bytes), "info header");
    header.width = static_cast<int32_t>(GetLittleEndian32(bytes));
    // The cast keeps the sign, since a negative height marks top-down rows. A width of 2^31 or
    // more turns negative in the same way and is refused by CheckGeometry.
    header.height = static_cast<int32_t>(GetLittleEndian32(bytes + 4));
    header.planes = GetLittleEndian16(bytes + 8);
    header.bitCount = GetLittleEndian16(bytes + 10);
    header.compression = GetLittleEndian32(bytes + 12);
    // The image size stored at bytes + 16 is passed over; PixelDataBytes works it out from the
    // geometry instead.
    header.xPelsPerMeter = static_cast<int32_t>(GetLittleEndian32(bytes + 20));
    header.yPelsPerMeter = static_cast<int32_t>(GetLittleEndian32(bytes + 24));
    header.colorsUsed = GetLittleEndian32(bytes + 28);
    header.colorsImportant = GetLittleEndian32(bytes + 32);
    // ReadHeaders calls this for sizes of at least 40, so the subtraction cannot wrap. A 124-byte
    // header leaves 84 bytes, and 72 once the masks are read.
    uint64_t rest = header.headerSize - kBmpInfoHeaderSize;
    // Masks are read here whatever the compression is; MakeBitmapFor uses them just for
    // BI_BITFIELDS.
    if (header.headerSize >= kBmpHeaderWithMasksSize) {
        uint8_t masks[kBmpMaskBytes];
        ReadField(stream, masks, sizeof(masks), "info header");
        for (int i = 0; i < 3; ++i) {
            header.masks[i] = GetLittleEndian32(masks + 4 * i);
        }
        rest -= kBmpMaskBytes;
    }
    SkipBytes(stream, rest, "info header");
}

void CheckCompression(BmpHeader& header) {
    if (header.compression == BI_RGB) {
        return;
    }
    if (header.compression == BI_RLE8 || header.compression == BI_RLE4) {
        RefuseBitmap("run-length compressed pixels are not supported");
    }
    if (header.compression != BI_BITFIELDS) {
        RefuseBitmap("unknown compression " + std::to_string(header.compression));
    }
    if (header.bitCount != 16 && header.bitCount != 32) {
        RefuseBitmap("bit-field masks need 16 or 32 bits per pixel");
    }
    // With 40 bytes the masks are still ahead in the stream; from 52 bytes on they were read with
    // the header. A size in between, such as 48, is refused.
    if (header.headerSize == kBmpInfoHeaderSize) {
        header.maskBytesAfterHeader = kBmpMaskBytes;
    } else if (header.headerSize < kBmpHeaderWithMasksSize) {
        RefuseBitmap("header too short to hold its colour masks");
    }
}

void CheckGeometry(const BmpHeader& header) {
    if (header.planes != 1) {
        RefuseBitmap("planes must be 1");
    }
    if (!IsDibBitCount(header.bitCount)) {
        RefuseBitmap("unsupported bit count " + std::to_string(header.bitCount));
    }
    if (header.width <= 0) {
        RefuseBitmap("width must be positive");
    }
    // -2^31 has no positive counterpart, so it names no row count.
    if (header.height == 0 || header.height == std::numeric_limits<int32_t>::min()) {
        RefuseBitmap("invalid height");
    }
    // Bounds the table before ReadColorTable allocates it, for images above 8 bits as well.
    if (header.colorsUsed > 256) {
        RefuseBitmap("more than 256 colours in the colour table");
    }
}

void ReadHeaders(TStream& stream, BmpHeader& header) {
    ReadFileHeader(stream, header);
    if (header.headerSize == kBmpCoreHeaderSize) {
        ReadCoreHeader(stream, header);
    } else if (header.headerSize >= kBmpInfoHeaderSize) {
        ReadInfoHeader(stream, header);
    } else {
        RefuseBitmap("unknown header size " + std::to_string(header.headerSize));
    }
    CheckGeometry(header);
    // Must come before the test below, because it decides whether masks follow the header.
    CheckCompression(header);
    if (header.maskBytesAfterHeader) {
        uint8_t masks[kBmpMaskBytes];
        ReadField(stream, masks, sizeof(masks), "colour masks");
        for (int i = 0; i < 3; ++i) {
            header.masks[i] = GetLittleEndian32(masks + 4 * i);
        }
    }
}

uint32_t ColorTableEntries(const BmpHeader& header) {
    if (header.colorsUsed != 0) {
        return header.colorsUsed;
    }
    // A count of zero means a full table for indexed images, 16 entries at 4 bits, and no table
    // above 8 bits. Core headers come this way too, as their colorsUsed stays 0.
    return header.bitCount <= 8 ? (1u << header.bitCount) : 0;
}

std::vector<RGBQUAD> ReadColorTable(TStream& stream, const BmpHeader& header) {
    uint32_t entrySize = header.headerSize == kBmpCoreHeaderSize ? 3 : 4;
    std::vector<RGBQUAD> table(ColorTableEntries(header));
    for (RGBQUAD& entry : table) {
        uint8_t bytes[4] = {};
        ReadField(stream, bytes, entrySize, "colour table");
        entry = RGBQUAD{bytes[0], bytes[1], bytes[2], entrySize == 4 ? bytes[3] : uint8_t{0}};
    }
    return table;
}

// Takes the stream to the pixel data. Some writers leave a gap between the colour table and
// the pixels and say so in the data offset; an offset that points back into the headers or
// the table cannot be right, and reading from there would rewrite the image from the wrong
// bytes.
void MoveToPixelData(TStream& stream, const BmpHeader& header, size_t tableEntries) {
    // With a 40-byte header and 256 colours the table ends at 14 + 40 + 0 + 1024 = 1078, so an
    // offset of 1100 leaves a gap of 22. The sum is made in 64 bits because headerSize comes from
    // the file and could overflow 32.
    uint64_t tableEnd = uint64_t{kBmpFileHeaderSize} + header.headerSize +
                        header.maskBytesAfterHeader +
                        tableEntries * (header.headerSize == kBmpCoreHeaderSize ? 3u : 4u);
    if (header.dataOffset < tableEnd) {
        RefuseBitmap("data offset points into the headers or the colour table");
    }
    // The gap is measured from the table's end, where the stream now stands, so the BMP data need
    // not start at position 0 of the stream.
    uint64_t gap = header.dataOffset - tableEnd;
    stream.Seek(
        static_cast<int64_t>(std::min<uint64_t>(gap, static_cast<uint64_t>(BytesLeft(stream)))));
}

int32_t RowCount(const BmpHeader& header) {
    // CheckGeometry has ruled out -2^31, so the negation cannot overflow.
    return header.height < 0 ? -header.height : header.height;
}

// Bytes of pixel data the header describes, refused when the sum cannot be had in memory.
uint64_t PixelDataBytes(const BmpHeader& header) {
    size_t stride = 0;
    uint64_t bytes = 0;
    // The tests depend on their order: the product needs the stride, and the allocation test needs
    // the product.
    if (!DibRowStride(static_cast<uint32_t>(header.width), header.bitCount, stride) ||
        !CheckedMul(stride, static_cast<uint64_t>(RowCount(header)), bytes) ||
        !AllocationFits(bytes)) {
        RefuseBitmap("image too large");
    }
    return bytes;
}

// A header can claim far more pixels than the file holds; honouring that would let a file of
// a few bytes make us allocate gigabytes. A file that holds less than half of its pixel data
// is refused before anything is allocated; a smaller loss leaves the missing pixels zero.
void CheckPixelDataPresent(const TStream& stream, uint64_t needed) {
    uint64_t present = static_cast<uint64_t>(BytesLeft(stream));
    // The subtraction rounds the half up: of 101 bytes, 51 must be present.
    if (present < needed - needed / 2) {
        RefuseBitmap("file holds less than half of its pixel data");
    }
}

std::unique_ptr<GdiBitmap> MakeBitmapFor(const BmpHeader& header,
                                         const std::vector<RGBQUAD>& table) {
    auto bitmap = MakeGdiBitmap(header.width, RowCount(header), header.bitCount, header.height < 0);
    if (!bitmap) {
        RefuseBitmap("image too large");
    }
    bitmap->isSection = true;
    bitmap->compression = header.compression;
    if (header.compression == BI_BITFIELDS) {
        bitmap->masks = header.masks;
    }
    if (header.bitCount <= 8) {
        // A 4-bit file may claim 200 colours. All of them are read to keep the stream position
        // right, but the bitmap takes just the 16 that an index can reach.
        size_t count = std::min(table.size(), size_t{1} << header.bitCount);
        bitmap->colors.fill(RGBQUAD{0, 0, 0, 0});
        std::copy_n(table.begin(), count, bitmap->colors.begin());
        bitmap->colorCount = static_cast<uint32_t>(count);
    }
    return bitmap;
}

void ReadPixels(TStream& stream, GdiBitmap& bitmap, uint64_t imageBytes) {
    // Bytes after the pixel data stay unread, and the loop cannot store more than imageBytes.
    uint64_t wanted = std::min(imageBytes, static_cast<uint64_t>(BytesLeft(stream)));
    uint8_t* to = bitmap.bits.get();
    while (wanted > 0) {
        int64_t got = stream.Read(to, static_cast<int64_t>(wanted));
        // Read may deliver less than asked, so the loop goes on until it has everything or gets
        // nothing more.
        if (got <= 0) {
            break;
        }
        to += got;
        wanted -= static_cast<uint64_t>(got);
    }
}

}  // namespace

BmpImage ReadBmpFile(TStream& stream) {
    BmpHeader header;
    ReadHeaders(stream, header);
    std::vector<RGBQUAD> table = ReadColorTable(stream, header);
    MoveToPixelData(stream, header, table.size());
    uint64_t imageBytes = PixelDataBytes(header);
    CheckPixelDataPresent(stream, imageBytes);

    BmpImage image;
    image.bitmap = MakeBitmapFor(header, table);
    ReadPixels(stream, *image.bitmap, imageBytes);
    image.info.coreHeader = header.headerSize == kBmpCoreHeaderSize;
    image.info.xPelsPerMeter = header.xPelsPerMeter;
    image.info.yPelsPerMeter = header.yPelsPerMeter;
    image.info.colorsImportant = header.colorsImportant;
    // Indexed images already have their colours in the bitmap. Above 8 bits the table has no use
    // for the pixels and travels in info, where the writer picks it up. It can be moved because
    // nothing after this needs it.
    if (header.bitCount > 8) {
        image.info.colorTable = std::move(table);
    }
    return image;
}
