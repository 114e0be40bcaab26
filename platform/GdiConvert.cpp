// Bitmap creation and conversion between device-independent descriptions and the drawing
// layer's bitmaps: CreateBitmap, CreateCompatibleBitmap, CreateDIBitmap and GetDIBits.
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/BitmapView.h"
#include "platform/GdiDibView.h"
#include "platform/GdiObjects.h"
#include "platform/PixelShuffles.h"

namespace {

// Device-dependent bitmaps have no colour table of their own; indexed ones show the
// platform's default colours.
void GiveDefaultColors(GdiBitmap& bitmap) {
    if (bitmap.bitCount <= 8) {
        const auto& table = DefaultColorTable(bitmap.bitCount);
        std::copy(table.begin(), table.begin() + bitmap.colorCount, bitmap.colors.begin());
    }
}

// Initial data for CreateBitmap comes as the platform's device-dependent bitmaps keep it:
// rows from the top, each padded to a 16-bit boundary.
void CopyWordAlignedRows(GdiBitmap& bitmap, const uint8_t* data) {
    uint64_t rowBits = static_cast<uint64_t>(bitmap.width) * bitmap.bitCount;
    size_t used = static_cast<size_t>((rowBits + 7) / 8);
    size_t padded = static_cast<size_t>((rowBits + 15) / 16 * 2);
    for (int32_t y = 0; y < bitmap.height; ++y) {
        std::memcpy(bitmap.Row(y), data + static_cast<size_t>(y) * padded, used);
    }
}

bool HasMasks(const BITMAPINFO& info) {
    uint32_t masks[3];
    std::memcpy(masks, info.bmiColors, sizeof(masks));
    return masks[0] != 0 || masks[1] != 0 || masks[2] != 0;
}

// A request for masked pixels without masks gets the usual ones: 5-6-5 for 16 bits and
// 8-8-8 for 32.
void FillMissingMasks(BITMAPINFO& info) {
    const BITMAPINFOHEADER& h = info.bmiHeader;
    if (h.biCompression != BI_BITFIELDS || HasMasks(info)) {
        return;
    }
    uint32_t masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    if (h.biBitCount == 16) {
        masks[0] = 0xF800;
        masks[1] = 0x07E0;
        masks[2] = 0x001F;
    }
    std::memcpy(info.bmiColors, masks, sizeof(masks));
}

// What GetDIBits tells of a bitmap when asked with a bit count of 0 and no buffer.
void DescribeBitmap(const GdiBitmap& bitmap, BITMAPINFO& info) {
    BITMAPINFOHEADER& h = info.bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = bitmap.width;
    h.biHeight = bitmap.topDown ? -bitmap.height : bitmap.height;
    h.biPlanes = 1;
    h.biBitCount = bitmap.bitCount;
    h.biCompression = bitmap.compression;
    h.biSizeImage = static_cast<uint32_t>(std::min<uint64_t>(
        static_cast<uint64_t>(bitmap.stride) * static_cast<uint64_t>(bitmap.height),
        std::numeric_limits<uint32_t>::max()));
    if (bitmap.compression == BI_BITFIELDS) {
        std::memcpy(info.bmiColors, bitmap.masks.data(), sizeof(uint32_t) * 3);
    }
}

// How the pixels of an indexed request are found.
class IndexedTarget {
public:
    // Chooses the colour table of the request and writes it into info: the source's own table
    // when its indexes fit; otherwise the source's colours when there are few enough of them,
    // so that colours survive exactly; otherwise the default table, matched by nearest colour.
    IndexedTarget(const DibView& source, uint16_t bitCount, BITMAPINFO& info)
        : source_(source), entries_(1u << bitCount) {
        std::fill(info.bmiColors, info.bmiColors + entries_, RGBQUAD{0, 0, 0, 0});
        if (source.IsIndexed() && source.bitCount <= bitCount) {
            copyIndexes_ = true;
            std::copy(source.colors, source.colors + source.colorCount, info.bmiColors);
        } else if (CollectColors(info)) {
            exact_ = true;
        } else {
            const auto& table = DefaultColorTable(bitCount);
            std::copy(table.begin(), table.begin() + entries_, info.bmiColors);
        }
        palette_.bitCount = bitCount;
        palette_.colors = info.bmiColors;
        palette_.colorCount = entries_;
    }

    uint32_t ValueOf(const uint8_t* row, int32_t x) {
        uint32_t raw = ReadPixelValue(source_, row, x);
        if (copyIndexes_) {
            return raw;
        }
        uint32_t word = ColorWordOfValue(source_, raw) & 0xFFFFFF;
        if (exact_) {
            return indexOfColor_[word];
        }
        return nearest_.ValueOf(word);
    }

private:
    // Fills the table with the distinct colours of the whole bitmap (the same table for every
    // band of rows asked for), in the order they first appear; false when they do not fit.
    bool CollectColors(BITMAPINFO& info) {
        std::vector<uint32_t> words(static_cast<size_t>(source_.width));
        for (int32_t y = 0; y < source_.height; ++y) {
            ReadRowColorWords(source_, source_.Row(y), source_.width, words.data());
            for (uint32_t word : words) {
                word &= 0xFFFFFF;
                if (indexOfColor_.count(word)) {
                    continue;
                }
                auto index = static_cast<uint32_t>(indexOfColor_.size());
                if (index == entries_) {
                    indexOfColor_.clear();
                    return false;
                }
                indexOfColor_.emplace(word, index);
                info.bmiColors[index] =
                    RGBQUAD{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                            static_cast<uint8_t>(word >> 16), 0};
            }
        }
        return true;
    }

    const DibView& source_;
    uint32_t entries_;
    bool copyIndexes_ = false;
    bool exact_ = false;
    std::unordered_map<uint32_t, uint32_t> indexOfColor_;
    DibView palette_;
    PixelValueEncoder nearest_{palette_};
};

// Copies one image row into a row of the request. Columns the bitmap does not have are 0.
void CopyRowIndexed(IndexedTarget& indexed, const DibView& source, const uint8_t* sourceRow,
                    const DibView& target, uint8_t* targetRow) {
    int32_t shared = std::min(source.width, target.width);
    for (int32_t x = 0; x < shared; ++x) {
        WritePixelValue(target, targetRow, x, indexed.ValueOf(sourceRow, x));
    }
    for (int32_t x = shared; x < target.width; ++x) {
        WritePixelValue(target, targetRow, x, 0);
    }
}

void CopyRowTrueColor(PixelValueEncoder& encoder, const DibView& source, const uint8_t* sourceRow,
                      const DibView& target, uint8_t* targetRow, std::vector<uint32_t>& words) {
    int32_t shared = std::min(source.width, target.width);
    if (source.SharesLayoutWith(target)) {
        size_t bytes = static_cast<size_t>(shared) * (target.bitCount / 8);
        std::memcpy(targetRow, sourceRow, bytes);
    } else if (source.plainWords && target.bitCount == 24) {
        // A 32-bit image read back as 24 bits (every PNG the tool saves): a byte loop instead
        // of a call per pixel.
        NarrowWordsToBgr(sourceRow, targetRow, static_cast<size_t>(shared));
    } else if (target.plainWords) {
        // In a plain 32-bit target the colour word is the pixel value itself.
        ReadRowColorWords(source, sourceRow, shared, words.data());
        std::memcpy(targetRow, words.data(), 4 * static_cast<size_t>(shared));
    } else {
        ReadRowColorWords(source, sourceRow, shared, words.data());
        for (int32_t x = 0; x < shared; ++x) {
            WritePixelValue(target, targetRow, x, encoder.ValueOf(words[static_cast<size_t>(x)]));
        }
    }
    for (int32_t x = shared; x < target.width; ++x) {
        WritePixelValue(target, targetRow, x, 0);
    }
}

}  // namespace

HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel,
                     const void* bits) {
    if (planes == 0 || planes > 32 || bitsPerPixel > 32) {
        return nullptr;
    }
    auto bitmap = MakeGdiBitmap(width, height, static_cast<uint16_t>(planes * bitsPerPixel), false);
    if (!bitmap) {
        return nullptr;
    }
    GiveDefaultColors(*bitmap);
    if (bits) {
        CopyWordAlignedRows(*bitmap, static_cast<const uint8_t*>(bits));
    }
    return RegisterBitmap(std::move(bitmap));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height) {
    GdiDC* context = LookupDC(dc);
    if (!context) {
        return nullptr;
    }
    // A memory context without a bitmap of its own holds the platform's one-pixel monochrome
    // stock bitmap, so bitmaps compatible with it are monochrome too.
    GdiBitmap* selected = LookupBitmap(context->selected);
    bool colour = context->isScreen || (selected && !selected->IsMonochrome());
    auto bitmap = MakeGdiBitmap(width, height, colour ? 32 : 1, false);
    return RegisterBitmap(std::move(bitmap));
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, uint32_t init, const void* bits,
                       const BITMAPINFO* info, uint32_t usage) {
    if (!IsUsableContext(dc) || !header || header->biWidth <= 0 || header->biHeight == 0 ||
        header->biHeight == std::numeric_limits<int32_t>::min()) {
        return nullptr;
    }
    int32_t height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    const bool initialise = (init & CBM_INIT) != 0;
    DibView source;
    if (initialise &&
        (!bits || !info || usage != DIB_RGB_COLORS || !ViewOfDescription(*info, bits, source))) {
        return nullptr;
    }
    // 32-bit rows have no padding, so when the source covers the whole bitmap every byte is
    // written below and clearing the memory first would be wasted.
    const bool covered = initialise && source.width >= header->biWidth && source.height >= height;
    auto bitmap = MakeGdiBitmap(header->biWidth, height, 32, false,
                                covered ? BitmapMemory::Unset : BitmapMemory::Zeroed);
    if (!bitmap) {
        return nullptr;
    }
    if (initialise) {
        DibView target = ViewOfBitmap(*bitmap);
        int32_t columns = std::min(source.width, target.width);
        int32_t rows = std::min(source.height, target.height);
        for (int32_t y = 0; y < rows; ++y) {
            auto* words = reinterpret_cast<uint32_t*>(target.Row(y));
            ReadRowColorWords(source, source.Row(y), columns, words);
            // The screen's fourth byte is always 0, whatever a 32-bit source held there; only
            // plain 32-bit words carry one.
            if (source.plainWords) {
                for (int32_t x = 0; x < columns; ++x) {
                    words[x] &= 0xFFFFFF;
                }
            }
        }
    }
    return RegisterBitmap(std::move(bitmap));
}

int GetDIBits(HDC dc, HBITMAP handle, uint32_t start, uint32_t lines, void* bits, BITMAPINFO* info,
              uint32_t usage) {
    GdiBitmap* bitmap = LookupBitmap(handle);
    if (!IsUsableContext(dc) || !bitmap || !info || usage != DIB_RGB_COLORS ||
        info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        return 0;
    }
    if (info->bmiHeader.biBitCount == 0) {
        if (bits) {
            return 0;
        }
        DescribeBitmap(*bitmap, *info);
        return bitmap->height;
    }
    FillMissingMasks(*info);
    DibView target;
    if (!ViewOfDescription(*info, bits, target)) {
        return 0;
    }
    DibView source = ViewOfBitmap(*bitmap);
    // Scan lines are numbered in the request's row order: from the bottom for a bottom-up
    // request, from the top for a top-down one.
    uint32_t available = static_cast<uint32_t>(std::min(source.height, target.height));
    if (start >= available) {
        return 0;
    }
    uint32_t count = std::min(lines, available - start);
    std::optional<IndexedTarget> indexed;
    if (target.IsIndexed()) {
        indexed.emplace(source, target.bitCount, *info);
        target.colors = info->bmiColors;
        target.colorCount = 1u << target.bitCount;
    }
    if (!bits) {
        info->bmiHeader.biSizeImage = static_cast<uint32_t>(std::min<uint64_t>(
            static_cast<uint64_t>(target.stride) * static_cast<uint64_t>(target.height),
            std::numeric_limits<uint32_t>::max()));
        return static_cast<int>(count);
    }
    PixelValueEncoder encoder(target);
    std::vector<uint32_t> words(static_cast<size_t>(source.width));
    auto* out = static_cast<uint8_t*>(bits);
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t scanLine = start + k;
        int64_t fromTop = target.topDown ? scanLine : int64_t{source.height} - 1 - scanLine;
        auto imageRow = static_cast<int32_t>(fromTop);
        const uint8_t* sourceRow = source.Row(imageRow);
        uint8_t* targetRow = out + static_cast<size_t>(k) * target.stride;
        if (indexed) {
            CopyRowIndexed(*indexed, source, sourceRow, target, targetRow);
        } else {
            CopyRowTrueColor(encoder, source, sourceRow, target, targetRow, words);
        }
    }
    return static_cast<int>(count);
}
