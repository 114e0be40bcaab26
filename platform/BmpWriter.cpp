/*
 * Encodes a bitmap as a BMP file by collecting headers and colour table in one buffer, then
 * writing that buffer and the pixel memory. The choice between core and info header comes first,
 * as it settles the length of the table, the size of its entries and so the data offset.
 * ComputeSizes turns this into the numbers the headers store, and it throws before anything
 * reaches the stream. The Put functions append to the buffer, so the order of their calls is the
 * order in the file.
 */
#include "platform/BmpWriter.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/Exception.h"
#include "platform/BmpLayout.h"
#include "platform/TStream.h"

namespace {

bool FitsCoreHeader(const GdiBitmap& bitmap) {
    // A core header has unsigned 16-bit sides and no compression field, so it can express neither
    // top-down rows nor masks.
    return !bitmap.topDown && bitmap.compression == BI_RGB && bitmap.width <= 0xFFFF &&
           bitmap.height <= 0xFFFF;
}

// Indexed pixels carry their colour table in the bitmap; other formats write back the optional
// table their file had. A core header has no colour count, so its table is always full size.
std::vector<RGBQUAD> ColorTableToWrite(const GdiBitmap& bitmap, const TBmpFileInfo& info,
                                       bool core) {
    if (bitmap.bitCount > 8) {
        return info.colorTable;
    }
    size_t full = size_t{1} << bitmap.bitCount;
    // With colorCount at 5 in a 4-bit bitmap, an info header gets 5 entries and a core header all
    // 16. A count of 0 is written as a full table.
    size_t count =
        core || bitmap.colorCount == 0 ? full : std::min<size_t>(bitmap.colorCount, full);
    return std::vector<RGBQUAD>(bitmap.colors.begin(), bitmap.colors.begin() + count);
}

struct BmpLayoutSizes {
    uint32_t headerSize;
    uint32_t maskBytes;
    uint32_t entrySize;
    uint32_t dataOffset;
    uint32_t imageSize;
    uint32_t fileSize;
};

BmpLayoutSizes ComputeSizes(const GdiBitmap& bitmap, bool core, size_t tableEntries) {
    BmpLayoutSizes sizes{};
    sizes.headerSize = core ? kBmpCoreHeaderSize : kBmpInfoHeaderSize;
    // Masks and a core header do not meet, because FitsCoreHeader accepts BI_RGB alone.
    sizes.maskBytes = bitmap.compression == BI_BITFIELDS ? kBmpMaskBytes : 0;
    sizes.entrySize = core ? 3 : 4;
    // An 8-bit image with 256 colours starts its pixels at 14 + 40 + 0 + 1024 = 1078 under an info
    // header, and at 14 + 12 + 0 + 768 = 794 under a core header.
    uint64_t dataOffset = uint64_t{kBmpFileHeaderSize} + sizes.headerSize + sizes.maskBytes +
                          tableEntries * sizes.entrySize;
    uint64_t imageSize =
        static_cast<uint64_t>(bitmap.stride) * static_cast<uint64_t>(bitmap.height);
    // The format stores sizes in 32 bits; a larger file cannot be described.
    if (dataOffset + imageSize > std::numeric_limits<uint32_t>::max()) {
        throw EInvalidGraphic("Bitmap too large for a BMP file");
    }
    // Once the sum fits 32 bits, both of its parts do as well, so none of these casts loses
    // anything.
    sizes.dataOffset = static_cast<uint32_t>(dataOffset);
    sizes.imageSize = static_cast<uint32_t>(imageSize);
    sizes.fileSize = static_cast<uint32_t>(dataOffset + imageSize);
    return sizes;
}

void PutFileHeader(std::vector<uint8_t>& out, const BmpLayoutSizes& sizes) {
    // The four reserved bytes at offset 6 keep the zeros set here.
    uint8_t bytes[kBmpFileHeaderSize] = {};
    PutLittleEndian16(bytes, kBmpSignature);
    PutLittleEndian32(bytes + 2, sizes.fileSize);
    PutLittleEndian32(bytes + 10, sizes.dataOffset);
    out.insert(out.end(), bytes, bytes + sizeof(bytes));
}

void PutCoreHeader(std::vector<uint8_t>& out, const GdiBitmap& bitmap) {
    uint8_t bytes[kBmpCoreHeaderSize] = {};
    PutLittleEndian32(bytes, kBmpCoreHeaderSize);
    // FitsCoreHeader has limited both sides to 65535, so the casts drop nothing.
    PutLittleEndian16(bytes + 4, static_cast<uint16_t>(bitmap.width));
    PutLittleEndian16(bytes + 6, static_cast<uint16_t>(bitmap.height));
    PutLittleEndian16(bytes + 8, 1);
    PutLittleEndian16(bytes + 10, bitmap.bitCount);
    out.insert(out.end(), bytes, bytes + sizeof(bytes));
}

void PutInfoHeader(std::vector<uint8_t>& out, const GdiBitmap& bitmap, const TBmpFileInfo& info,
                   const BmpLayoutSizes& sizes, size_t tableEntries) {
    uint8_t bytes[kBmpInfoHeaderSize] = {};
    PutLittleEndian32(bytes, kBmpInfoHeaderSize);
    PutLittleEndian32(bytes + 4, static_cast<uint32_t>(bitmap.width));
    // A negative height keeps the rows top-down, as the file had them.
    int32_t height = bitmap.topDown ? -bitmap.height : bitmap.height;
    PutLittleEndian32(bytes + 8, static_cast<uint32_t>(height));
    PutLittleEndian16(bytes + 12, 1);
    PutLittleEndian16(bytes + 14, bitmap.bitCount);
    PutLittleEndian32(bytes + 16, bitmap.compression);
    PutLittleEndian32(bytes + 20, sizes.imageSize);
    PutLittleEndian32(bytes + 24, static_cast<uint32_t>(info.xPelsPerMeter));
    PutLittleEndian32(bytes + 28, static_cast<uint32_t>(info.yPelsPerMeter));
    // Must equal the number of entries PutColorTable appends, because a reader works out the
    // table's end from it.
    PutLittleEndian32(bytes + 32, static_cast<uint32_t>(tableEntries));
    PutLittleEndian32(bytes + 36, info.colorsImportant);
    out.insert(out.end(), bytes, bytes + sizeof(bytes));
    // The masks come straight after the 40 bytes and are not counted in the header size, which is
    // the arrangement ReadHeaders expects for this size.
    if (sizes.maskBytes) {
        uint8_t masks[kBmpMaskBytes];
        for (int i = 0; i < 3; ++i) {
            PutLittleEndian32(masks + 4 * i, bitmap.masks[i]);
        }
        out.insert(out.end(), masks, masks + sizeof(masks));
    }
}

void PutColorTable(std::vector<uint8_t>& out, const std::vector<RGBQUAD>& table,
                   uint32_t entrySize) {
    for (const RGBQUAD& entry : table) {
        // The fourth byte stands last, so an entry size of 3 simply leaves it off.
        uint8_t bytes[4] = {entry.rgbBlue, entry.rgbGreen, entry.rgbRed, entry.rgbReserved};
        out.insert(out.end(), bytes, bytes + entrySize);
    }
}

}  // namespace

void WriteBmpFile(TStream& stream, const GdiBitmap& bitmap, const TBmpFileInfo& info) {
    bool core = info.coreHeader && FitsCoreHeader(bitmap);
    std::vector<RGBQUAD> table = ColorTableToWrite(bitmap, info, core);
    BmpLayoutSizes sizes = ComputeSizes(bitmap, core, table.size());

    std::vector<uint8_t> headers;
    PutFileHeader(headers, sizes);
    if (core) {
        PutCoreHeader(headers, bitmap);
    } else {
        PutInfoHeader(headers, bitmap, info, sizes, table.size());
    }
    PutColorTable(headers, table, sizes.entrySize);
    stream.WriteBuffer(headers.data(), static_cast<int64_t>(headers.size()));
    // Rows lie in memory in the order the file stores them, so they go out in one piece.
    stream.WriteBuffer(bitmap.bits.get(), sizes.imageSize);
}
