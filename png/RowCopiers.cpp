#include "png/RowCopiers.h"

#include <array>
#include <cstring>

#include "platform/PixelShuffles.h"

namespace {

// Column of the k-th pixel of the row: every column for whole rows, the pass's columns for
// Adam7 rows.
template <bool Pass>
inline uint32_t ColumnOf(const TStoreRowContext& c, uint32_t k) {
    if constexpr (Pass) {
        return c.ColStart + k * c.ColStep;
    } else {
        return k;
    }
}

template <bool Pass>
inline uint32_t PixelsOf(const TStoreRowContext& c) {
    return Pass ? c.PassWidth : c.Width;
}

// A colour sample through the level map. The map is nearly always the identity; copiers for
// that case skip the look-up, which leaves loops the compiler can keep tight.
template <bool Mapped>
inline uint8_t Level(const uint8_t* levels, uint8_t value) {
    if constexpr (Mapped) {
        return levels[value];
    } else {
        (void)levels;
        return value;
    }
}

// --- Grey and palette indexes of 1, 4 and 8 bits -------------------------------------------

// Whole rows: the scanline is packed exactly like the buffer row.
void StoreIndexedRow(const TStoreRowContext& c, const uint8_t* source, uint8_t* pixels, uint8_t*) {
    std::memcpy(pixels, source, c.ScanlineBytes);
}

// Pass rows: each sample moves from its place in the scanline to its column in the buffer.
void StoreIndexedPassRow(const TStoreRowContext& c, const uint8_t* source, uint8_t* pixels,
                         uint8_t*) {
    const uint32_t d = c.BitDepth;
    const uint32_t mask = (1u << d) - 1;
    for (uint32_t k = 0; k < c.PassWidth; ++k) {
        const uint32_t from = k * d;
        const uint32_t sample = (source[from >> 3] >> (8 - d - (from & 7))) & mask;
        const uint32_t to = (c.ColStart + k * c.ColStep) * d;
        pixels[to >> 3] |= static_cast<uint8_t>(sample << (8 - d - (to & 7)));
    }
}

// --- 2-bit grey and palette, held at 4 bits --------------------------------------------------

// Grey samples are scaled by 5 so that the 16-entry grey ramp shows 0, 85, 170 and 255;
// palette indexes keep their value.
template <uint32_t Scale>
void StoreTwoBitRow(const TStoreRowContext& c, const uint8_t* source, uint8_t* pixels, uint8_t*) {
    // Each source byte (four samples) becomes two buffer bytes. The table is made on first use,
    // which the language makes safe on several threads, and never changed.
    static const auto kPairs = [] {
        std::array<uint16_t, 256> pairs{};
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t s0 = (b >> 6) & 3, s1 = (b >> 4) & 3, s2 = (b >> 2) & 3, s3 = b & 3;
            uint32_t high = ((s0 * Scale) << 4) | (s1 * Scale);
            uint32_t low = ((s2 * Scale) << 4) | (s3 * Scale);
            pairs[b] = static_cast<uint16_t>((high << 8) | low);
        }
        return pairs;
    }();
    const uint32_t whole = c.Width / 4;
    for (uint32_t i = 0; i < whole; ++i) {
        const uint16_t pair = kPairs[source[i]];
        pixels[2 * i] = static_cast<uint8_t>(pair >> 8);
        pixels[2 * i + 1] = static_cast<uint8_t>(pair);
    }
    for (uint32_t x = whole * 4; x < c.Width; ++x) {
        const uint32_t sample = (source[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        pixels[x >> 1] |= static_cast<uint8_t>((sample * Scale) << ((x & 1) ? 0 : 4));
    }
}

template <uint32_t Scale>
void StoreTwoBitPassRow(const TStoreRowContext& c, const uint8_t* source, uint8_t* pixels,
                        uint8_t*) {
    for (uint32_t k = 0; k < c.PassWidth; ++k) {
        const uint32_t sample = (source[k >> 2] >> (6 - 2 * (k & 3))) & 3;
        const uint32_t x = c.ColStart + k * c.ColStep;
        pixels[x >> 1] |= static_cast<uint8_t>((sample * Scale) << ((x & 1) ? 0 : 4));
    }
}

// --- Whole-byte formats: one template per format serves whole rows and pass rows -----------

// 16-bit grey or palette: the high byte.
template <bool Pass>
void StoreIndexed16(const TStoreRowContext& c, const uint8_t* s, uint8_t* pixels, uint8_t*) {
    const uint32_t n = PixelsOf<Pass>(c);
    for (uint32_t k = 0; k < n; ++k) {
        pixels[ColumnOf<Pass>(c, k)] = s[2 * k];
    }
}

// RGB samples of Step bytes per pixel, red, green and blue at 0, Step/3 and 2*Step/3, stored
// blue, green, red through the level map.
template <bool Pass, uint32_t Step, bool Mapped>
void StoreRgb(const TStoreRowContext& c, const uint8_t* s, uint8_t* pixels, uint8_t*) {
    constexpr uint32_t kGreen = Step / 3;
    constexpr uint32_t kBlue = 2 * Step / 3;
    const uint8_t* levels = c.LevelMap;
    const uint32_t n = PixelsOf<Pass>(c);
    for (uint32_t k = 0; k < n; ++k, s += Step) {
        uint8_t* p = pixels + 3 * ColumnOf<Pass>(c, k);
        p[0] = Level<Mapped>(levels, s[kBlue]);
        p[1] = Level<Mapped>(levels, s[kGreen]);
        p[2] = Level<Mapped>(levels, s[0]);
    }
}

// Grey and alpha, Step bytes per pixel, alpha at Step/2.
template <bool Pass, uint32_t Step>
void StoreGrayAlpha(const TStoreRowContext& c, const uint8_t* s, uint8_t* pixels, uint8_t* alpha) {
    constexpr uint32_t kAlpha = Step / 2;
    const uint32_t n = PixelsOf<Pass>(c);
    for (uint32_t k = 0; k < n; ++k, s += Step) {
        const uint32_t x = ColumnOf<Pass>(c, k);
        pixels[x] = s[0];
        alpha[x] = s[kAlpha];
    }
}

// Red, green, blue and alpha, Step bytes per pixel. Alpha is never mapped.
template <bool Pass, uint32_t Step, bool Mapped>
void StoreRgba(const TStoreRowContext& c, const uint8_t* s, uint8_t* pixels, uint8_t* alpha) {
    constexpr uint32_t kGreen = Step / 4;
    constexpr uint32_t kBlue = Step / 2;
    constexpr uint32_t kAlpha = 3 * Step / 4;
    const uint8_t* levels = c.LevelMap;
    const uint32_t n = PixelsOf<Pass>(c);
    for (uint32_t k = 0; k < n; ++k, s += Step) {
        const uint32_t x = ColumnOf<Pass>(c, k);
        uint8_t* p = pixels + 3 * x;
        p[0] = Level<Mapped>(levels, s[kBlue]);
        p[1] = Level<Mapped>(levels, s[kGreen]);
        p[2] = Level<Mapped>(levels, s[0]);
        alpha[x] = s[kAlpha];
    }
}

// Whole 8-bit RGBA rows with the identity map, the most common PNG with alpha.
void StoreRgba8Row(const TStoreRowContext& c, const uint8_t* s, uint8_t* pixels, uint8_t* alpha) {
    SplitRgbaToBgrAndAlpha(s, pixels, alpha, c.Width);
}

// --- 16-bit samples at full precision -------------------------------------------------------

inline uint64_t BigEndianSample(const uint8_t* s) {
    return uint64_t{s[0]} << 8 | s[1];
}

template <bool Pass>
void StoreWideRgba(const TStoreRowContext& c, const uint8_t* s, uint64_t* wide) {
    const uint32_t n = PixelsOf<Pass>(c);
    for (uint32_t k = 0; k < n; ++k, s += 8) {
        wide[ColumnOf<Pass>(c, k)] = BigEndianSample(s + 4) | BigEndianSample(s + 2) << 16 |
                                     BigEndianSample(s) << 32 | BigEndianSample(s + 6) << 48;
    }
}

template <bool Pass>
void StoreWideGreyAlpha(const TStoreRowContext& c, const uint8_t* s, uint64_t* wide) {
    const uint32_t n = PixelsOf<Pass>(c);
    for (uint32_t k = 0; k < n; ++k, s += 4) {
        const uint64_t grey = BigEndianSample(s);
        wide[ColumnOf<Pass>(c, k)] = grey | grey << 16 | grey << 32 | BigEndianSample(s + 2) << 48;
    }
}

// No alpha samples: every pixel is opaque.
template <bool Pass>
void StoreWideRgb(const TStoreRowContext& c, const uint8_t* s, uint64_t* wide) {
    const uint32_t n = PixelsOf<Pass>(c);
    for (uint32_t k = 0; k < n; ++k, s += 6) {
        wide[ColumnOf<Pass>(c, k)] = BigEndianSample(s + 4) | BigEndianSample(s + 2) << 16 |
                                     BigEndianSample(s) << 32 | uint64_t{0xFFFF} << 48;
    }
}

template <bool Pass>
void StoreWideGrey(const TStoreRowContext& c, const uint8_t* s, uint64_t* wide) {
    const uint32_t n = PixelsOf<Pass>(c);
    for (uint32_t k = 0; k < n; ++k, s += 2) {
        const uint64_t grey = BigEndianSample(s);
        wide[ColumnOf<Pass>(c, k)] = grey | grey << 16 | grey << 32 | uint64_t{0xFFFF} << 48;
    }
}

template <bool Pass>
StoreWideRowFn SelectWideCopier(TRowFormatKind kind) {
    switch (kind) {
        // A palette has no 16-bit depth, so these are grey samples.
        case TRowFormatKind::Indexed16:
            return &StoreWideGrey<Pass>;
        case TRowFormatKind::Rgb16:
            return &StoreWideRgb<Pass>;
        case TRowFormatKind::Rgba16:
            return &StoreWideRgba<Pass>;
        case TRowFormatKind::GrayAlpha16:
            return &StoreWideGreyAlpha<Pass>;
        default:
            return nullptr;
    }
}

template <bool Pass, bool Mapped>
StoreRowFn SelectWholeByteCopier(TRowFormatKind kind) {
    switch (kind) {
        case TRowFormatKind::Indexed16:
            return &StoreIndexed16<Pass>;
        case TRowFormatKind::Rgb8:
            return &StoreRgb<Pass, 3, Mapped>;
        case TRowFormatKind::Rgb16:
            return &StoreRgb<Pass, 6, Mapped>;
        case TRowFormatKind::GrayAlpha8:
            return &StoreGrayAlpha<Pass, 2>;
        case TRowFormatKind::GrayAlpha16:
            return &StoreGrayAlpha<Pass, 4>;
        case TRowFormatKind::Rgba8:
            return !Pass && !Mapped ? &StoreRgba8Row : &StoreRgba<Pass, 4, Mapped>;
        case TRowFormatKind::Rgba16:
            return &StoreRgba<Pass, 8, Mapped>;
        default:
            return nullptr;
    }
}

template <bool Pass>
StoreRowFn SelectWholeByteCopier(TRowFormatKind kind, bool mapsLevels) {
    return mapsLevels ? SelectWholeByteCopier<Pass, true>(kind)
                      : SelectWholeByteCopier<Pass, false>(kind);
}

}  // namespace

StoreRowFn SelectStoreRow(TRowFormatKind kind, bool mapsLevels) {
    switch (kind) {
        case TRowFormatKind::IndexedPacked:
            return &StoreIndexedRow;
        case TRowFormatKind::Gray2:
            return &StoreTwoBitRow<5>;
        case TRowFormatKind::Palette2:
            return &StoreTwoBitRow<1>;
        default:
            return SelectWholeByteCopier<false>(kind, mapsLevels);
    }
}

StoreRowFn SelectStorePassRow(TRowFormatKind kind, bool mapsLevels) {
    switch (kind) {
        case TRowFormatKind::IndexedPacked:
            return &StoreIndexedPassRow;
        case TRowFormatKind::Gray2:
            return &StoreTwoBitPassRow<5>;
        case TRowFormatKind::Palette2:
            return &StoreTwoBitPassRow<1>;
        default:
            return SelectWholeByteCopier<true>(kind, mapsLevels);
    }
}

StoreWideRowFn SelectStoreWideRow(TRowFormatKind kind, bool pass) {
    return pass ? SelectWideCopier<true>(kind) : SelectWideCopier<false>(kind);
}
