/*
 * Describes packed pixel memory as a DibView and moves colours in and out of it. ViewOfBitmap or
 * ViewOfDescription fills the view first, since the pixel functions choose their byte arithmetic
 * from its bit count. A conversion reads a raw value, turns it into a colour word through the
 * source view, and has a PixelValueEncoder on the target view turn that word into the value to
 * write. Where SharesLayoutWith holds, raw values can be passed on without that detour. Row
 * pointers and columns are not checked here, so callers keep them inside the image.
 */
#include "platform/GdiDibView.h"

#include <bit>
#include <cstring>
#include <limits>

#include "core/CheckedSize.h"
#include "platform/BitmapView.h"
#include "platform/MaskedChannel.h"
#include "platform/PixelShuffles.h"

namespace {

// Red, green, blue, the order in which the mask array is indexed further down.
constexpr std::array<uint32_t, 3> kMasks555 = {0x7C00, 0x03E0, 0x001F};
constexpr std::array<uint32_t, 3> kMasks888 = {0xFF0000, 0x00FF00, 0x0000FF};

// Leaves out the reserved byte, so a table colour has a zero fourth byte.
uint32_t ColorWordOfQuad(const RGBQUAD& q) {
    return static_cast<uint32_t>(q.rgbBlue) | (static_cast<uint32_t>(q.rgbGreen) << 8) |
           (static_cast<uint32_t>(q.rgbRed) << 16);
}

std::array<RGBQUAD, 256> MakeColorTable(uint16_t bitCount) {
    // Zeroed entries are black, which supplies entry 0 of the monochrome table and the unused tail
    // of the short ones.
    std::array<RGBQUAD, 256> table{};
    if (bitCount == 1) {
        table[1] = RGBQUAD{255, 255, 255, 0};
    } else if (bitCount == 4) {
        // The sixteen colours of the classic 4-bit display, in their usual order.
        static const uint8_t kClassic[16][3] = {
            {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
            {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
            {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
            {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (size_t i = 0; i < 16; ++i) {
            // The rows above are red, green, blue while RGBQUAD starts with blue, hence the
            // reversed subscripts.
            table[i] = RGBQUAD{kClassic[i][2], kClassic[i][1], kClassic[i][0], 0};
        }
    } else if (bitCount == 8) {
        size_t i = 0;
        for (int r = 0; r < 6; ++r) {
            for (int g = 0; g < 6; ++g) {
                for (int b = 0; b < 6; ++b) {
                    // Steps of 51 reach exactly 255 at 5. The entry for r, g, b lands at 36r + 6g
                    // + b, so pure red (5, 0, 0) is index 180.
                    table[i++] = RGBQUAD{static_cast<uint8_t>(b * 51), static_cast<uint8_t>(g * 51),
                                         static_cast<uint8_t>(r * 51), 0};
                }
            }
        }
        // The cube ends at index 215, leaving 40 greys for k = 0 to 39. Adding 19 rounds to the
        // nearest level: k = 1 gives 274 / 39 = 7, and k = 39 gives 255.
        for (int k = 0; i < 256; ++k) {
            auto grey = static_cast<uint8_t>((k * 255 + 19) / 39);
            table[i++] = RGBQUAD{grey, grey, grey, 0};
        }
    }
    return table;
}

}  // namespace

bool DibView::SharesLayoutWith(const DibView& other) const {
    // Plain 32-bit words differ from masked ones even when the masks agree, because their fourth
    // byte has to survive. Size, stride and row direction play no part.
    if (bitCount != other.bitCount || plainWords != other.plainWords) {
        return false;
    }
    if (IsIndexed()) {
        // Monochrome bitmaps share their meaning (0 and 1) whatever their tables say.
        if (bitCount == 1) {
            return true;
        }
        // The comparison is bytewise, so tables that differ just in the reserved byte count as
        // different.
        return colorCount == other.colorCount &&
               std::memcmp(colors, other.colors, sizeof(RGBQUAD) * colorCount) == 0;
    }
    return bitCount == 24 || masks == other.masks;
}

DibView ViewOfBitmap(GdiBitmap& bitmap) {
    DibView view;
    view.width = bitmap.width;
    view.height = bitmap.height;
    view.topDown = bitmap.topDown;
    view.bitCount = bitmap.bitCount;
    // The table is borrowed, not copied, so a later change to the bitmap's colours shows through
    // the view.
    view.colors = bitmap.colors.data();
    view.colorCount = bitmap.IsMonochrome() && bitmap.colorCount == 0 ? 2 : bitmap.colorCount;
    // An 8-bit pixel cannot name an entry past 255, so a larger count would add nothing.
    if (view.colorCount > 256) {
        view.colorCount = 256;
    }
    view.stride = bitmap.stride;
    view.bits = bitmap.bits.get();
    bool masked = bitmap.compression == BI_BITFIELDS;
    if (bitmap.bitCount == 16) {
        view.masks = masked ? bitmap.masks : kMasks555;
    } else if (bitmap.bitCount == 32) {
        view.plainWords = !masked;
        view.masks = masked ? bitmap.masks : kMasks888;
    }
    return view;
}

bool ViewOfDescription(const BITMAPINFO& info, const void* bits, DibView& view) {
    const BITMAPINFOHEADER& h = info.bmiHeader;
    // The smallest 32-bit height is refused because negating it below would overflow.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biWidth <= 0 ||
        h.biHeight == 0 || h.biHeight == std::numeric_limits<int32_t>::min() ||
        !IsDibBitCount(h.biBitCount)) {
        return false;
    }
    bool masked = h.biCompression == BI_BITFIELDS;
    if (h.biCompression != BI_RGB && !(masked && (h.biBitCount == 16 || h.biBitCount == 32))) {
        return false;
    }
    // The colour table follows the header; only a 40-byte header leaves it where the record
    // keeps room for it. Larger headers hold their masks at the same place as the 40-byte one.
    if (h.biBitCount <= 8 && h.biSize != sizeof(BITMAPINFOHEADER)) {
        return false;
    }
    // Filled separately and copied out at the end, so a refused description leaves the caller's
    // view untouched.
    DibView result;
    result.width = h.biWidth;
    result.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    result.topDown = h.biHeight < 0;
    result.bitCount = h.biBitCount;
    if (!DibRowStride(static_cast<uint32_t>(result.width), result.bitCount, result.stride)) {
        return false;
    }
    // The product serves just as an overflow check; its value is not kept.
    uint64_t total = 0;
    if (!CheckedMul(result.stride, static_cast<uint64_t>(result.height), total)) {
        return false;
    }
    if (h.biBitCount <= 8) {
        uint32_t full = 1u << h.biBitCount;
        // Zero means a full table. With 4-bit pixels, 0 or 300 gives 16 entries, while 10 stays 10
        // and pixel values 10 to 15 then read as black.
        result.colorCount = (h.biClrUsed == 0 || h.biClrUsed > full) ? full : h.biClrUsed;
        // Points into the caller's record, so for indexed pixels the BITMAPINFO must live as long
        // as the view, not just the pixel buffer.
        result.colors = info.bmiColors;
    } else if (masked) {
        std::memcpy(result.masks.data(), info.bmiColors, sizeof(uint32_t) * 3);
    } else if (h.biBitCount == 16) {
        result.masks = kMasks555;
    } else if (h.biBitCount == 32) {
        result.masks = kMasks888;
        result.plainWords = true;
    }
    // One view type serves reading and writing; a view made over constant pixels must not be
    // written through.
    result.bits = static_cast<uint8_t*>(const_cast<void*>(bits));
    view = result;
    return true;
}

uint32_t ReadPixelValue(const DibView& view, const uint8_t* row, int32_t x) {
    auto i = static_cast<size_t>(x);
    switch (view.bitCount) {
        case 1:
            // The leftmost pixel sits in the top bit: x = 10 is byte 1, shifted right by 5.
            return (row[i >> 3] >> (7 - (i & 7))) & 1u;
        case 4:
            // Even columns occupy the high half of the byte.
            return (i & 1) ? (row[i >> 1] & 0x0Fu) : (row[i >> 1] >> 4);
        case 8:
            return row[i];
        case 16:
            // Assembled from single bytes, so neither the host's byte order nor the row's
            // alignment matters.
            return static_cast<uint32_t>(row[2 * i]) | (static_cast<uint32_t>(row[2 * i + 1]) << 8);
        case 24: {
            const uint8_t* p = row + 3 * i;
            return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                   (static_cast<uint32_t>(p[2]) << 16);
        }
        default: {
            const uint8_t* p = row + 4 * i;
            return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                   (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        }
    }
}

// Mirrors ReadPixelValue. Value bits beyond the pixel's width are dropped, and pixels sharing a
// byte keep their contents.
void WritePixelValue(const DibView& view, uint8_t* row, int32_t x, uint32_t value) {
    auto i = static_cast<size_t>(x);
    switch (view.bitCount) {
        case 1: {
            // For x = 10 this is 0x20, the bit that the read side brings down with its shift by 5.
            auto bit = static_cast<uint8_t>(0x80u >> (i & 7));
            row[i >> 3] =
                static_cast<uint8_t>((value & 1) ? (row[i >> 3] | bit) : (row[i >> 3] & ~bit));
            break;
        }
        case 4: {
            uint8_t& b = row[i >> 1];
            b = (i & 1) ? static_cast<uint8_t>((b & 0xF0) | (value & 0x0F))
                        : static_cast<uint8_t>((b & 0x0F) | ((value & 0x0F) << 4));
            break;
        }
        case 8:
            row[i] = static_cast<uint8_t>(value);
            break;
        case 16:
            row[2 * i] = static_cast<uint8_t>(value);
            row[2 * i + 1] = static_cast<uint8_t>(value >> 8);
            break;
        case 24: {
            uint8_t* p = row + 3 * i;
            p[0] = static_cast<uint8_t>(value);
            p[1] = static_cast<uint8_t>(value >> 8);
            p[2] = static_cast<uint8_t>(value >> 16);
            break;
        }
        default: {
            uint8_t* p = row + 4 * i;
            for (int k = 0; k < 4; ++k) {
                p[k] = static_cast<uint8_t>(value >> (8 * k));
            }
            break;
        }
    }
}

uint32_t ColorWordOfValue(const DibView& view, uint32_t value) {
    if (view.IsIndexed()) {
        return value < view.colorCount ? ColorWordOfQuad(view.colors[value]) : 0;
    }
    if (view.bitCount == 24 || view.plainWords) {
        // A plain word passes with its fourth byte; the masked path below returns that byte as
        // zero.
        return value;
    }
    const uint32_t red = ExpandMaskedChannel(value, view.masks[0]);
    const uint32_t green = ExpandMaskedChannel(value, view.masks[1]);
    const uint32_t blue = ExpandMaskedChannel(value, view.masks[2]);
    return blue | (green << 8) | (red << 16);
}

// The caller provides room for count words and keeps count from being negative, as it is converted
// to an unsigned size.
void ReadRowColorWords(const DibView& view, const uint8_t* row, int32_t count, uint32_t* words) {
    auto n = static_cast<size_t>(count);
    if (view.bitCount == 24) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // A colour word in memory is blue, green, red and a zero byte.
        WidenBgrToWords(row, reinterpret_cast<uint8_t*>(words), n);
#else
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* p = row + 3 * i;
            words[i] = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16);
        }
#endif
    } else if (view.plainWords) {
        std::memcpy(words, row, 4 * n);
    } else if (view.bitCount == 8) {
        // The words of all 256 indexes first, then one look-up per pixel; short rows are not
        // worth the table.
        if (n < 256) {
            for (size_t i = 0; i < n; ++i) {
                words[i] = ColorWordOfValue(view, row[i]);
            }
            return;
        }
        uint32_t table[256];
        // Covers all byte values, even past colorCount, so stray indexes get their black here and
        // the pixel loop needs no range check.
        for (uint32_t v = 0; v < 256; ++v) {
            table[v] = ColorWordOfValue(view, v);
        }
        for (size_t i = 0; i < n; ++i) {
            words[i] = table[row[i]];
        }
    } else {
        for (int32_t x = 0; x < count; ++x) {
            words[x] = ColorWordOfValue(view, ReadPixelValue(view, row, x));
        }
    }
}

// The encoder holds a reference to its view, which must outlive it. Remembered answers are not
// refreshed, so the colour table should stay unchanged while an encoder is in use.
uint32_t PixelValueEncoder::ValueOf(uint32_t word) {
    if (view_.IsIndexed()) {
        // The fourth byte has no bearing on an index; removing it lets words that differ just
        // there share one remembered answer.
        uint32_t key = word & 0xFFFFFF;
        auto it = indexCache_.find(key);
        if (it != indexCache_.end()) {
            return it->second;
        }
        uint32_t index = NearestIndex(key);
        indexCache_.emplace(key, index);
        return index;
    }
    if (view_.bitCount == 24) {
        return word & 0xFFFFFF;
    }
    if (view_.plainWords) {
        return word;
    }
    // The word's fourth byte is not carried into masked pixels.
    uint32_t blue = word & 0xFF, green = (word >> 8) & 0xFF, red = (word >> 16) & 0xFF;
    return ReduceMaskedChannel(red, view_.masks[0]) | ReduceMaskedChannel(green, view_.masks[1]) |
           ReduceMaskedChannel(blue, view_.masks[2]);
}

uint32_t PixelValueEncoder::NearestIndex(uint32_t word) const {
    int blue = static_cast<int>(word & 0xFF);
    int green = static_cast<int>((word >> 8) & 0xFF);
    int red = static_cast<int>((word >> 16) & 0xFF);
    // Also the answer when the table is empty, as the loop then never runs.
    uint32_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (uint32_t i = 0; i < view_.colorCount; ++i) {
        const RGBQUAD& q = view_.colors[i];
        int db = q.rgbBlue - blue, dg = q.rgbGreen - green, dr = q.rgbRed - red;
        // At most 3 * 255 * 255 = 195075, well within an int.
        int distance = dr * dr + dg * dg + db * db;
        // Strictly less, so an earlier entry wins a tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) {
                break;
            }
        }
    }
    return best;
}

// A COLORREF has red in its low byte and a colour word has blue there, so the outer bytes swap:
// 0x0000FF becomes 0xFF0000. The top byte is dropped.
uint32_t ColorWordOfColorRef(COLORREF color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

// The same swap, which is its own inverse for the low 24 bits.
COLORREF ColorRefOfColorWord(uint32_t word) {
    return ((word & 0xFF) << 16) | (word & 0xFF00) | ((word >> 16) & 0xFF);
}

const std::array<RGBQUAD, 256>& DefaultColorTable(uint16_t bitCount) {
    // Made on first use, which the language makes safe on several threads, and never changed.
    static const std::array<RGBQUAD, 256> kMono = MakeColorTable(1);
    static const std::array<RGBQUAD, 256> kSixteen = MakeColorTable(4);
    static const std::array<RGBQUAD, 256> kCube = MakeColorTable(8);
    if (bitCount == 1) {
        return kMono;
    }
    // Counts other than 1 and 4 get the 8-bit table, so callers ask for indexed formats.
    return bitCount == 4 ? kSixteen : kCube;
}
