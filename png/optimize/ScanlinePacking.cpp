/*
 * Packs pixel words into PNG rows of a chosen sample format. Sizes are computed and checked first,
 * then a large 8-bit image in whole channels gets a function that packs a row when it is asked
 * for, while other images are packed at once into zeroed memory. Formats below 8 bits and palette
 * indexes go through a bit packer, the rest are written channel by channel. The packers do not
 * check the output's length, so a row's size and the packer chosen must follow from the same
 * format.
 */
#include "png/optimize/ScanlinePacking.h"

#include <cstdint>

#include "core/CheckedSize.h"
#include "png/optimize/ColorIndex.h"
#include "png/optimize/OptimizeError.h"

namespace {

void PackRgba(const uint32_t* words, uint32_t width, uint8_t* out) {
    for (uint32_t x = 0; x < width; ++x, out += 4) {
        out[0] = RedOf(words[x]);
        out[1] = GreenOf(words[x]);
        out[2] = BlueOf(words[x]);
        out[3] = AlphaOf(words[x]);
    }
}

// Alpha is dropped without a check, so the image must be opaque for the pixels to survive.
void PackRgb(const uint32_t* words, uint32_t width, uint8_t* out) {
    for (uint32_t x = 0; x < width; ++x, out += 3) {
        out[0] = RedOf(words[x]);
        out[1] = GreenOf(words[x]);
        out[2] = BlueOf(words[x]);
    }
}

// Blue stands for the grey value, which holds because red, green and blue are equal in a grey
// image.
void PackGreyAlpha(const uint32_t* words, uint32_t width, uint8_t* out) {
    for (uint32_t x = 0; x < width; ++x, out += 2) {
        out[0] = BlueOf(words[x]);
        out[1] = AlphaOf(words[x]);
    }
}

// Puts values of depth bits (1, 2, 4 or 8) into bytes from the most significant bits down.
class BitPacker {
public:
    BitPacker(uint8_t* out, uint8_t depth) : out_(out), depth_(depth) {}
    // The value must fit in depth bits, or it would spill into its neighbours. At depth 2 the
    // values 1, 2, 3 add 64, 32 and 12, so acc_ is 108 with the low two bits still zero. As depth
    // divides 8, filled_ reaches 8 exactly.
    void Put(uint32_t value) {
        filled_ += depth_;
        acc_ |= value << (8 - filled_);
        if (filled_ == 8) {
            *out_++ = static_cast<uint8_t>(acc_);
            acc_ = 0;
            filled_ = 0;
        }
    }
    // Writes the last, partly filled byte, which Put leaves pending. When the row ended on a byte
    // boundary nothing is written, as out_ then points past the row.
    void Finish() {
        if (filled_ > 0) {
            *out_ = static_cast<uint8_t>(acc_);
        }
    }

private:
    uint8_t* out_;
    uint32_t acc_ = 0;
    uint32_t filled_ = 0;
    uint8_t depth_;
};

void PackGrey(const uint32_t* words, uint32_t width, uint8_t depth, uint8_t* out) {
    // An 8-bit grey value v holds exactly at depth d as v / (255 / (2^d - 1)).
    const uint32_t step = 255u / ((1u << depth) - 1u);
    BitPacker packer(out, depth);
    for (uint32_t x = 0; x < width; ++x) {
        // At depth 2 the step is 85, so 170 becomes 2; at depth 8 it is 1 and values pass
        // unchanged. The division drops remainders, so a value the depth cannot hold would be
        // altered silently.
        packer.Put(BlueOf(words[x]) / step);
    }
    packer.Finish();
}

void PackIndexes(const uint32_t* words, uint32_t width, const ColorIndex& index, uint8_t depth,
                 uint8_t* out) {
    BitPacker packer(out, depth);
    // The last word and its number are remembered, so a run of equal pixels costs one lookup.
    // Reading words[0] here requires a width of at least 1.
    uint32_t last = words[0];
    int number = index.Find(last);
    for (uint32_t x = 0; x < width; ++x) {
        if (words[x] != last) {
            last = words[x];
            number = index.Find(last);
        }
        // A word missing from the palette would be a caller's error; index 0 keeps the row
        // well-formed.
        packer.Put(number < 0 ? 0u : static_cast<uint32_t>(number));
    }
    packer.Finish();
}

// The caller's indexes, each checked against the pixel's word: a given palette may never make
// the file hold other pixels than the image.
void PackGivenIndexes(const uint32_t* words, const uint8_t* indexes, uint32_t width,
                      const Palette& palette, uint8_t depth, uint8_t* out) {
    BitPacker packer(out, depth);
    for (uint32_t x = 0; x < width; ++x) {
        // The range test must come first, because the second test reads the entry at that index.
        if (indexes[x] >= palette.Entries.size() || palette.Entries[indexes[x]] != words[x]) {
            throw EPngOptimizeError("a pixel's word is not the entry its index names");
        }
        packer.Put(indexes[x]);
    }
    packer.Finish();
}

// The samples of a 16-bit pixel word named by channel (0 blue, 1 green, 2 red, 3 alpha), each
// written high byte first.
template <int... Channels>
void PackWide(const uint64_t* words, int32_t width, uint8_t* out) {
    for (int32_t x = 0; x < width; ++x) {
        // The channels come out in the order of the template arguments, so <2, 1, 0, 3> writes
        // red, green, blue, alpha. A sample 0x1234 becomes the bytes 0x12, 0x34.
        for (int channel : {Channels...}) {
            const uint32_t sample = SampleTraits<uint16_t>::Channel(words[x], channel);
            *out++ = static_cast<uint8_t>(sample >> 8);
            *out++ = static_cast<uint8_t>(sample);
        }
    }
}

// The sizes of the image's scanlines in a format.
Scanlines SizeScanlines(int32_t width, int32_t height, const SampleFormat& format,
                        uint64_t& total) {
    Scanlines lines;
    lines.Height = static_cast<uint32_t>(height);
    // The total is held against SIZE_MAX as well, since a 64-bit product may exceed what a 32-bit
    // size_t can address.
    if (!ScanlineBytes(static_cast<uint32_t>(width), format, lines.RowBytes) ||
        !CheckedMul(lines.RowBytes, lines.Height, total) || total > SIZE_MAX) {
        throw EPngOptimizeError("the image is too large to optimise");
    }
    return lines;
}

// Room for the image's scanlines in a format, zeroed.
Scanlines AllocateScanlines(int32_t width, int32_t height, const SampleFormat& format) {
    uint64_t total = 0;
    Scanlines lines = SizeScanlines(width, height, format, total);
    lines.Bytes.assign(static_cast<size_t>(total), 0);
    return lines;
}

// A format whose rows are packed byte by byte from whole channels.
bool HasWholeChannels(const SampleFormat& format) {
    // Grey at other depths is excluded: below 8 bits its pixels share bytes, and on this path
    // words hold 8-bit samples.
    return format.ColorType != kColorPalette &&
           (format.ColorType != kColorGrey || format.BitDepth == 8);
}

// One row of 8-bit pixel words in a format of whole channels.
void PackChannelRow(const uint32_t* words, uint32_t width, const SampleFormat& format,
                    uint8_t* out) {
    switch (format.ColorType) {
        case kColorRgba:
            PackRgba(words, width, out);
            break;
        case kColorRgb:
            PackRgb(words, width, out);
            break;
        case kColorGreyAlpha:
            PackGreyAlpha(words, width, out);
            break;
        // Grey of 8 bits ends up here; HasWholeChannels has kept palettes out.
        default:
            PackGrey(words, width, format.BitDepth, out);
            break;
    }
}

}  // namespace

// Packs all rows at once whatever the size. PackWide writes two bytes per sample while RowBytes
// follows from the format, so the format's depth must be 16.
Scanlines PackScanlines(const ImageView<const uint16_t>& image, const SampleFormat& format) {
    Scanlines lines = AllocateScanlines(image.Width, image.Height, format);
    for (int32_t y = 0; y < image.Height; ++y) {
        const uint64_t* words = image.Row(y);
        uint8_t* out = lines.Bytes.data() + static_cast<size_t>(y) * lines.RowBytes;
        switch (format.ColorType) {
            case kColorRgba:
                PackWide<2, 1, 0, 3>(words, image.Width, out);
                break;
            case kColorRgb:
                PackWide<2, 1, 0>(words, image.Width, out);
                break;
            case kColorGreyAlpha:
                PackWide<0, 3>(words, image.Width, out);
                break;
            case kColorGrey:
                PackWide<0>(words, image.Width, out);
                break;
            case kColorPalette:
                throw EPngOptimizeError("a palette holds no 16-bit samples");
        }
    }
    return lines;
}

bool ScanlineBytes(uint32_t width, const SampleFormat& format, size_t& rowBytes) {
    uint64_t bits = 0;
    if (!CheckedMul(width, format.BitsPerPixel(), bits)) {
        return false;
    }
    // A row is padded to whole bytes: 5 pixels of 4 bits are 20 bits, hence 3 bytes.
    rowBytes = static_cast<size_t>((bits + 7) / 8);
    return true;
}

// Two slots, chosen by the row's parity, keep a row and the one above it at the same time. With
// rows 6 and 7 held, asking for 8 overwrites 6 and leaves 7, so a pointer to row 6 must no longer
// be used. The initial UINT32_MAX matches no row, as heights come from an int32_t.
const uint8_t* Scanlines::PackedRow(uint32_t y) const {
    const size_t slot = y & 1;
    if (recentRow_[slot] != y) {
        recent_[slot].resize(RowBytes);
        PackRow(y, recent_[slot].data());
        recentRow_[slot] = y;
    }
    return recent_[slot].data();
}

Scanlines PackScanlines(const ImageView<const uint8_t>& image, const SampleFormat& format) {
    uint64_t total = 0;
    Scanlines sized = SizeScanlines(image.Width, image.Height, format, total);
    // The threshold is 2^20 pixels, so 1024 x 1024 is already large.
    if (HasWholeChannels(format) &&
        IsLargeImage(static_cast<uint64_t>(image.Width), static_cast<uint64_t>(image.Height))) {
        // The function keeps copies of the view and the format but not of the pixels, which must
        // therefore outlive the returned Scanlines.
        sized.PackRow = [image, format](uint32_t y, uint8_t* out) {
            PackChannelRow(image.Row(static_cast<int32_t>(y)), static_cast<uint32_t>(image.Width),
                           format, out);
        };
        // Bytes stays empty here; with PackRow set, Row() goes through PackedRow instead.
        return sized;
    }
    Scanlines lines = AllocateScanlines(image.Width, image.Height, format);
    ColorIndex index;
    // Maps each palette word to its position in PLTE, the number PackIndexes writes. Without
    // palette entries the index stays empty and unused.
    for (size_t i = 0; i < format.Colors.Entries.size(); ++i) {
        index.Put(format.Colors.Entries[i], static_cast<int>(i));
    }
    for (int32_t y = 0; y < image.Height; ++y) {
        const uint32_t* words = image.Row(y);
        uint8_t* out = lines.Bytes.data() + y * lines.RowBytes;
        switch (format.ColorType) {
            case kColorRgba:
                PackRgba(words, image.Width, out);
                break;
            case kColorRgb:
                PackRgb(words, image.Width, out);
                break;
            case kColorGreyAlpha:
                PackGreyAlpha(words, image.Width, out);
                break;
            case kColorGrey:
                PackGrey(words, image.Width, format.BitDepth, out);
                break;
            case kColorPalette:
                // Given indexes are preferred to a lookup: when two entries hold the same word,
                // just the index tells which one was meant.
                if (format.Colors.Indexes) {
                    const size_t width = static_cast<size_t>(image.Width);
                    // The indexes have no padding between rows: at width 100, row 3 starts at
                    // index 300.
                    PackGivenIndexes(words, format.Colors.Indexes + static_cast<size_t>(y) * width,
                                     static_cast<uint32_t>(image.Width), format.Colors,
                                     format.BitDepth, out);
                } else {
                    PackIndexes(words, image.Width, index, format.BitDepth, out);
                }
                break;
        }
    }
    return lines;
}
