/*
 * Accepts a 32-bit BMP only when its masks match the order the bitmap keeps in memory, so that
 * rows can be copied whole with no shifting of channels. Reading checks the headers first, then
 * splits the file into the bytes before the pixels, the pixels and the bytes after them. Writing
 * joins the three again, taking the row order from the frame, so the image must still have the
 * size it was read at.
 */
#include "app/fix/BmpAlphaMasks.h"

#include <cstring>
#include <limits>

#include "core/CheckedSize.h"
#include "platform/BmpLayout.h"
#include "platform/Gdi.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"

namespace {

// Offsets in the file: the file header's data offset, then the info header's fields; the
// alpha mask follows the three colour masks in headers of 56 bytes and more.
constexpr size_t kDataOffsetAt = 10;
constexpr size_t kInfoAt = kBmpFileHeaderSize;
constexpr uint32_t kHeaderWithAlphaMaskSize = 56;
constexpr uint32_t kStandardMasks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

struct MaskedLayout {
    uint32_t dataOffset = 0;
    int32_t width = 0;
    int32_t rows = 0;
    bool topDown = false;
    uint64_t pixelBytes = 0;
};

// The caller must have checked that 56 header bytes are there: the fourth mask ends at that
// offset.
bool HasStandardMasks(const uint8_t* info) {
    for (int i = 0; i < 4; ++i) {
        if (GetLittleEndian32(info + kBmpInfoHeaderSize + 4 * i) != kStandardMasks[i]) {
            return false;
        }
    }
    return true;
}

bool ReadLayout(const uint8_t* data, size_t size, MaskedLayout& layout) {
    if (size < kInfoAt + kHeaderWithAlphaMaskSize || GetLittleEndian16(data) != kBmpSignature) {
        return false;
    }
    const uint8_t* info = data + kInfoAt;
    const uint32_t headerSize = GetLittleEndian32(info);
    const auto width = static_cast<int32_t>(GetLittleEndian32(info + 4));
    const auto height = static_cast<int32_t>(GetLittleEndian32(info + 8));
    // The lowest 32-bit height is refused because negating it below would overflow.
    if (headerSize < kHeaderWithAlphaMaskSize || GetLittleEndian16(info + 12) != 1 ||
        GetLittleEndian16(info + 14) != 32 || GetLittleEndian32(info + 16) != BI_BITFIELDS ||
        !HasStandardMasks(info) || width <= 0 || height == 0 ||
        height == std::numeric_limits<int32_t>::min()) {
        return false;
    }
    // The layout is filled before the last checks, so it may be used only after true. With a
    // 56-byte header, 3 by 2 pixels start at byte 70 or later, take 24 bytes and must end within
    // the file.
    layout.dataOffset = GetLittleEndian32(data + kDataOffsetAt);
    layout.width = width;
    layout.rows = height < 0 ? -height : height;
    layout.topDown = height < 0;
    uint64_t end = 0;
    // 32-bit rows need no padding: a row is its pixels' words.
    return layout.dataOffset >= uint64_t{kInfoAt} + headerSize &&
           CheckedMul(uint64_t{4} * static_cast<uint64_t>(width),
                      static_cast<uint64_t>(layout.rows), layout.pixelBytes) &&
           CheckedAdd(layout.dataOffset, layout.pixelBytes, end) && end <= size;
}

// The file row that holds image row y.
int32_t FileRow(const BmpFrame& frame, int32_t rows, int32_t y) {
    // Bottom-up with 3 rows, 0 gives 2 and 2 gives 0. The mapping is its own inverse, so the
    // writer also uses it to go from file row to image row.
    return frame.TopDown ? y : rows - 1 - y;
}

}  // namespace

bool ReadAlphaMaskBmp(const uint8_t* data, size_t size, std::unique_ptr<TBitmap>& image,
                      std::shared_ptr<const BmpFrame>& frame) {
    MaskedLayout layout;
    if (!ReadLayout(data, size, layout)) {
        return false;
    }
    auto kept = std::make_shared<BmpFrame>();
    kept->Before.assign(data, data + layout.dataOffset);
    kept->After.assign(data + layout.dataOffset + layout.pixelBytes, data + size);
    kept->TopDown = layout.topDown;
    auto read = std::make_unique<TBitmap>();
    read->SetPixelFormat(TPixelFormat::pf32bit);
    read->SetSize(layout.width, layout.rows);
    const size_t stride = size_t{4} * static_cast<size_t>(layout.width);
    const uint8_t* pixels = data + layout.dataOffset;
    for (int32_t y = 0; y < layout.rows; ++y) {
        const auto fileRow = static_cast<size_t>(FileRow(*kept, layout.rows, y));
        std::memcpy(read->ScanLine(y), pixels + fileRow * stride, stride);
    }
    // Set only on success: after false, DecodeBmpImage goes on to use its own bitmap with the
    // ordinary reader.
    image = std::move(read);
    frame = std::move(kept);
    return true;
}

void WriteAlphaMaskBmp(TBitmap& image, const BmpFrame& frame, TMemoryStream& out) {
    const int32_t rows = image.Height();
    const size_t stride = size_t{4} * static_cast<size_t>(image.Width());
    out.WriteBuffer(frame.Before.data(), static_cast<int64_t>(frame.Before.size()));
    // Here i counts file rows, since the stream is written front to back.
    for (int32_t i = 0; i < rows; ++i) {
        out.WriteBuffer(image.ScanLine(FileRow(frame, rows, i)), static_cast<int64_t>(stride));
    }
    out.WriteBuffer(frame.After.data(), static_cast<int64_t>(frame.After.size()));
}
