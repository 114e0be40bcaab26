/*
 * Translates single pixels between the packed layouts of 1 to 32 bits and a common RGBQUAD, and
 * builds, fills and converts whole bitmaps on top of that. A conversion makes a target in the
 * wanted layout, gives an indexed target its colour table, then passes the pixels one by one
 * through ReadPixelColor and PixelColorWriter::Write. The table must be final before the first
 * write, because the writer matches colours against it and remembers the answers. Pixels of 16
 * bits and masked pixels of 32 bits share one path through the channel masks, while indexed pixels
 * are picked out of their bytes by shifting.
 */
#include "platform/BmpPixelFormats.h"

#include <bit>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "core/Exception.h"
#include "platform/BmpLayout.h"
#include "platform/MaskedChannel.h"

namespace {

struct ColorMasks {
    uint32_t red;
    uint32_t green;
    uint32_t blue;
};

// Red takes bits 10 to 14, green 5 to 9 and blue 0 to 4, which leaves bit 15 unused; in the 5-6-5
// masks below, green gains a bit and red moves up to bits 11 to 15.
constexpr ColorMasks kMasks555{0x7C00, 0x03E0, 0x001F};
constexpr ColorMasks kMasks565{0xF800, 0x07E0, 0x001F};

// Uncompressed 16-bit pixels are 5-5-5 by definition of the format; bit-field pixels say
// their own masks.
ColorMasks EffectiveMasks(const GdiBitmap& bitmap) {
    if (bitmap.compression == BI_BITFIELDS) {
        return ColorMasks{bitmap.masks[0], bitmap.masks[1], bitmap.masks[2]};
    }
    // A 32-bit BI_RGB bitmap would get these masks too, so the pixel functions handle that case
    // before they ask for masks.
    return kMasks555;
}

bool SameMasks(const ColorMasks& a, const ColorMasks& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

RGBQUAD ColorFromMaskedWord(uint32_t word, const ColorMasks& masks) {
    return RGBQUAD{ExpandMaskedChannel(word, masks.blue), ExpandMaskedChannel(word, masks.green),
                   ExpandMaskedChannel(word, masks.red), 0};
}

uint32_t MaskedWordFromColor(RGBQUAD color, const ColorMasks& masks) {
    return ReduceMaskedChannel(color.rgbRed, masks.red) |
           ReduceMaskedChannel(color.rgbGreen, masks.green) |
           ReduceMaskedChannel(color.rgbBlue, masks.blue);
}

// Meant for 1, 4 and 8 bits, where no pixel straddles two bytes. For x = 5 at 4 bits, bit is 20,
// the byte is row[2] and the shift is 8 - 4 - 4 = 0, which picks the low half of the byte.
uint32_t IndexAt(const uint8_t* row, int32_t x, uint16_t bitCount) {
    size_t bit = static_cast<size_t>(x) * bitCount;
    // The leftmost pixel sits in the most significant bits of its byte.
    int shift = 8 - bitCount - static_cast<int>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bitCount) - 1);
}

void SetIndexAt(uint8_t* row, int32_t x, uint16_t bitCount, uint32_t index) {
    size_t bit = static_cast<size_t>(x) * bitCount;
    int shift = 8 - bitCount - static_cast<int>(bit % 8);
    // Neighbouring pixels share the byte, so just the bits under the mask may change. For x = 1 at
    // 1 bit the shift is 6 and the mask 0x40.
    uint8_t mask = static_cast<uint8_t>(((1u << bitCount) - 1) << shift);
    uint8_t& byte = row[bit / 8];
    byte = static_cast<uint8_t>((byte & ~mask) | ((index << shift) & mask));
}

// The fourth byte is left out, so colours that differ only there count as one, both when a table
// is collected and in the writer's cache.
uint32_t ColorKey(RGBQUAD color) {
    return static_cast<uint32_t>(color.rgbBlue) | (static_cast<uint32_t>(color.rgbGreen) << 8) |
           (static_cast<uint32_t>(color.rgbRed) << 16);
}

// The squared distance is enough for comparing. Its largest value is 3 * 255 * 255 = 195075, which
// fits an int.
uint32_t ColorDistance(RGBQUAD a, RGBQUAD b) {
    int dr = a.rgbRed - b.rgbRed;
    int dg = a.rgbGreen - b.rgbGreen;
    int db = a.rgbBlue - b.rgbBlue;
    return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

struct FormatLayout {
    uint16_t bitCount;
    uint32_t compression;
    ColorMasks masks;
};

FormatLayout LayoutOfFormat(TPixelFormat format) {
    switch (format) {
        case TPixelFormat::pf1bit:
            return {1, BI_RGB, {}};
        case TPixelFormat::pf4bit:
            return {4, BI_RGB, {}};
        case TPixelFormat::pf8bit:
            return {8, BI_RGB, {}};
        case TPixelFormat::pf15bit:
            // No masks are needed here, because EffectiveMasks takes 16-bit BI_RGB as 5-5-5; 5-6-5
            // must carry its masks.
            return {16, BI_RGB, {}};
        case TPixelFormat::pf16bit:
            return {16, BI_BITFIELDS, kMasks565};
        case TPixelFormat::pf24bit:
            return {24, BI_RGB, {}};
        case TPixelFormat::pfDevice:  // the screen is a 32-bit true-colour device
        case TPixelFormat::pf32bit:
            return {32, BI_RGB, {}};
        case TPixelFormat::pfCustom:
            break;
    }
    // Reached by pfCustom and by any value without a case above.
    throw EInvalidGraphic("Invalid pixel format");
}

// Standard tables for indexed images whose colours do not fit: black and white; the sixteen
// colours of the classic VGA set; a 6x6x6 colour cube followed by a grey ramp.
std::vector<RGBQUAD> StandardColorTable(uint16_t bitCount) {
    std::vector<RGBQUAD> table;
    auto add = [&](int r, int g, int b) {
        table.push_back(
            RGBQUAD{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 0});
    };
    if (bitCount == 1) {
        add(0, 0, 0);
        add(255, 255, 255);
    } else if (bitCount == 4) {
        static const int kVga[16][3] = {
            {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
            {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
            {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
            {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (const auto& c : kVga) {
            add(c[0], c[1], c[2]);
        }
    } else {
        // Steps of 51 reach exactly 255 at 5. The cube gives 216 entries, and the 40 greys after
        // it bring the table to 256.
        for (int r = 0; r < 6; ++r) {
            for (int g = 0; g < 6; ++g) {
                for (int b = 0; b < 6; ++b) {
                    add(r * 51, g * 51, b * 51);
                }
            }
        }
        for (int i = 1; i <= 40; ++i) {
            // Dividing by 41 keeps the ramp between black and white, which the cube already holds:
            // i = 1 gives 6 and i = 40 gives 248.
            int v = i * 255 / 41;
            add(v, v, v);
        }
    }
    return table;
}

void SetColorTable(GdiBitmap& bitmap, const std::vector<RGBQUAD>& table) {
    // Clearing first leaves no colour of an earlier table behind the new count. The copy is not
    // bounded here, so a table must not exceed the bitmap's array; the callers pass at most 1 <<
    // bitCount entries.
    bitmap.colors.fill(RGBQUAD{0, 0, 0, 0});
    std::memcpy(bitmap.colors.data(), table.data(), table.size() * sizeof(RGBQUAD));
    bitmap.colorCount = static_cast<uint32_t>(table.size());
}

// The source's own colours when there are few enough of them, so that a conversion to an
// indexed format loses nothing it does not have to.
std::vector<RGBQUAD> ColorTableFor(const GdiBitmap& source, uint16_t bitCount) {
    size_t capacity = size_t{1} << bitCount;
    // The source's table is taken over whole and in order, including entries no pixel uses, and
    // the pixels need no scan. A larger table, say 200 entries for a 4-bit target, goes through
    // the scan below, which counts the colours really used.
    if (source.bitCount <= 8 && source.colorCount <= capacity) {
        return std::vector<RGBQUAD>(source.colors.begin(),
                                    source.colors.begin() + source.colorCount);
    }
    std::vector<RGBQUAD> table;
    std::unordered_set<uint32_t> seen;
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* row = source.Row(y);
        for (int32_t x = 0; x < source.width; ++x) {
            RGBQUAD color = ReadPixelColor(source, row, x);
            color.rgbReserved = 0;
            if (seen.insert(ColorKey(color)).second) {
                // The first colour too many gives up the collected table: at 4 bits, the 17th
                // distinct colour returns the standard table without reading further pixels.
                if (table.size() == capacity) {
                    return StandardColorTable(bitCount);
                }
                table.push_back(color);
            }
        }
    }
    return table;
}

}  // namespace

TPixelFormat PixelFormatOf(const GdiBitmap& bitmap) {
    switch (bitmap.bitCount) {
        case 1:
            return TPixelFormat::pf1bit;
        case 4:
            return TPixelFormat::pf4bit;
        case 8:
            return TPixelFormat::pf8bit;
        case 16: {
            ColorMasks masks = EffectiveMasks(bitmap);
            if (SameMasks(masks, kMasks555)) {
                return TPixelFormat::pf15bit;
            }
            return SameMasks(masks, kMasks565) ? TPixelFormat::pf16bit : TPixelFormat::pfCustom;
        }
        case 24:
            return TPixelFormat::pf24bit;
        case 32:
            // The masks are not compared at 32 bits, so a bit-field bitmap is pfCustom whatever
            // its masks are.
            return bitmap.compression == BI_RGB ? TPixelFormat::pf32bit : TPixelFormat::pfCustom;
        default:
            return TPixelFormat::pfCustom;
    }
}

RGBQUAD ReadPixelColor(const GdiBitmap& bitmap, const uint8_t* row, int32_t x) {
    size_t at = static_cast<size_t>(x);
    switch (bitmap.bitCount) {
        case 1:
        case 4:
        case 8: {
            // The index is not checked against colorCount. Where SetColorTable filled the table,
            // entries past the count are zero and read as black.
            RGBQUAD color = bitmap.colors[IndexAt(row, x, bitmap.bitCount)];
            color.rgbReserved = 0;
            return color;
        }
        case 16:
            return ColorFromMaskedWord(GetLittleEndian16(row + at * 2), EffectiveMasks(bitmap));
        case 24:
            return RGBQUAD{row[at * 3], row[at * 3 + 1], row[at * 3 + 2], 0};
        case 32:
            if (bitmap.compression == BI_RGB) {
                const uint8_t* p = row + at * 4;
                return RGBQUAD{p[0], p[1], p[2], p[3]};
            }
            return ColorFromMaskedWord(GetLittleEndian32(row + at * 4), EffectiveMasks(bitmap));
        default:
            return RGBQUAD{0, 0, 0, 0};
    }
}

// The row must be one of the target's rows and x must lie below its width; neither is checked.
void PixelColorWriter::Write(uint8_t* row, int32_t x, RGBQUAD color) {
    size_t at = static_cast<size_t>(x);
    switch (target_.bitCount) {
        case 1:
        case 4:
        case 8:
            SetIndexAt(row, x, target_.bitCount, NearestIndex(color));
            break;
        case 16:
            PutLittleEndian16(row + at * 2, static_cast<uint16_t>(MaskedWordFromColor(
                                                color, EffectiveMasks(target_))));
            break;
        case 24:
            row[at * 3] = color.rgbBlue;
            row[at * 3 + 1] = color.rgbGreen;
            row[at * 3 + 2] = color.rgbRed;
            break;
        case 32:
            if (target_.compression == BI_RGB) {
                // RGBQUAD has the byte order of the stored pixel, so it is copied as it is. The
                // fourth byte goes along, which leaves its value to the caller.
                std::memcpy(row + at * 4, &color, 4);
            } else {
                PutLittleEndian32(row + at * 4,
                                  MaskedWordFromColor(color, EffectiveMasks(target_)));
            }
            break;
        default:
            break;
    }
}

uint8_t PixelColorWriter::NearestIndex(RGBQUAD color) {
    uint32_t key = ColorKey(color);
    if (auto it = indexCache_.find(key); it != indexCache_.end()) {
        return it->second;
    }
    // A target without colours is still compared with entry 0, so the answer is index 0 for any
    // colour.
    uint32_t count = target_.colorCount == 0 ? 1 : target_.colorCount;
    uint8_t best = 0;
    uint32_t bestDistance = UINT32_MAX;
    for (uint32_t i = 0; i < count && i < 256; ++i) {
        uint32_t distance = ColorDistance(color, target_.colors[i]);
        // The strict comparison keeps the lowest index when several entries are equally near,
        // duplicates included.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<uint8_t>(i);
        }
    }
    indexCache_.emplace(key, best);
    return best;
}

std::unique_ptr<GdiBitmap> MakeBitmapOfFormat(int32_t width, int32_t height, TPixelFormat format,
                                              bool topDown) {
    FormatLayout layout = LayoutOfFormat(format);
    auto bitmap = MakeGdiBitmap(width, height, layout.bitCount, topDown);
    if (!bitmap) {
        return nullptr;
    }
    bitmap->isSection = true;
    bitmap->compression = layout.compression;
    if (layout.compression == BI_BITFIELDS) {
        bitmap->masks = {layout.masks.red, layout.masks.green, layout.masks.blue};
    }
    if (layout.bitCount <= 8) {
        // ConvertPixelFormat replaces this table with one taken from its source.
        SetColorTable(*bitmap, StandardColorTable(layout.bitCount));
    }
    return bitmap;
}

std::unique_ptr<GdiBitmap> MakeBitmapLike(const GdiBitmap& layout, int32_t width, int32_t height) {
    auto bitmap = MakeGdiBitmap(width, height, layout.bitCount, layout.topDown);
    if (!bitmap) {
        return nullptr;
    }
    bitmap->isSection = true;
    // Copying the fields instead of naming a TPixelFormat also reproduces layouts that
    // PixelFormatOf calls pfCustom, such as unusual masks.
    bitmap->compression = layout.compression;
    bitmap->masks = layout.masks;
    bitmap->colors = layout.colors;
    bitmap->colorCount = layout.colorCount;
    return bitmap;
}

void FillWithWhite(GdiBitmap& bitmap) {
    if (bitmap.height <= 0) {
        return;
    }
    // On an indexed bitmap white means the entry nearest to white, so the colour table must be set
    // before this call.
    PixelColorWriter writer(bitmap);
    uint8_t* first = bitmap.Row(0);
    for (int32_t x = 0; x < bitmap.width; ++x) {
        writer.Write(first, x, RGBQUAD{255, 255, 255, 0});
    }
    for (int32_t y = 1; y < bitmap.height; ++y) {
        // Only the first row goes through the writer. The others are byte copies of the full
        // stride, which is right for every bit count because all rows have the same layout.
        std::memcpy(bitmap.Row(y), first, bitmap.stride);
    }
}

std::unique_ptr<GdiBitmap> ConvertPixelFormat(const GdiBitmap& source, TPixelFormat format) {
    // For pfCustom this throws before any pixel memory is requested. Passing on the row order lets
    // row y of the source match row y of the target in the loop below.
    auto target = MakeBitmapOfFormat(source.width, source.height, format, source.topDown);
    if (!target) {
        return nullptr;
    }
    if (target->bitCount <= 8) {
        SetColorTable(*target, ColorTableFor(source, target->bitCount));
    }
    PixelColorWriter writer(*target);
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* from = source.Row(y);
        uint8_t* to = target->Row(y);
        for (int32_t x = 0; x < source.width; ++x) {
            RGBQUAD color = ReadPixelColor(source, from, x);
            // Pixels that arrive in the 32-bit format start with a zero fourth byte: whatever
            // the source kept there is not a colour.
            color.rgbReserved = 0;
            writer.Write(to, x, color);
        }
    }
    return target;
}
