// The encoder's row packers: one per row format, reading one image row (or the columns of one
// Adam7 pass in it) from the pixel buffer and the alpha buffer and writing PNG samples in
// scanline order (PNG standard, section 7.2). A packer writes every byte of its scanline, so no
// byte of an earlier row survives in the packed row, including the unused low bits at the end
// of a 1- or 4-bit row.
//
// Colour samples pass through the image's EncodeLevelMap; grey levels, palette indexes and
// alpha do not. A 16-bit sample is written as the stored byte times 256. The map is nearly
// always the identity, so that case gets loops without the table look-up.
#include <array>
#include <cstring>

#include "platform/PixelShuffles.h"
#include "png/TChunkIDAT.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"
#include "png/format/Adam7.h"

namespace {

// The columns a packer reads: every column of a whole row, or those of one Adam7 pass. For
// whole rows the step is known to be 1 at compile time, which keeps the loops simple enough
// for the compiler to vectorise.
template <bool Pass>
struct ColumnWalk {
    uint32_t Start = 0;
    uint32_t Step = 1;
    uint32_t Count = 0;

    uint32_t At(uint32_t k) const { return Pass ? Start + k * Step : k; }
};

ColumnWalk<false> WholeRow(const TChunkIDAT& chunk) {
    ColumnWalk<false> walk;
    walk.Count = static_cast<uint32_t>(chunk.CachedWidth);
    return walk;
}

ColumnWalk<true> PassColumns(const TChunkIDAT& chunk, int pass) {
    const TAdam7Pass& p = kAdam7Passes[pass];
    ColumnWalk<true> walk;
    walk.Start = p.ColStart;
    walk.Step = p.ColStep;
    walk.Count = Adam7PassWidth(p, static_cast<uint32_t>(chunk.CachedWidth));
    return walk;
}

template <bool Pass>
ColumnWalk<Pass> Columns(const TChunkIDAT& chunk, int pass) {
    if constexpr (Pass) {
        return PassColumns(chunk, pass);
    } else {
        (void)pass;
        return WholeRow(chunk);
    }
}

// The image's level map, or null when it is the identity (checked per row: 256 bytes against
// rows that are usually far longer).
const uint8_t* ColourLevelMap(const TChunkIDAT& chunk) {
    // Made on first use, which the language makes safe on several threads; never changed.
    static const auto kIdentity = [] {
        std::array<uint8_t, 256> identity{};
        for (int i = 0; i < 256; ++i) {
            identity[i] = static_cast<uint8_t>(i);
        }
        return identity;
    }();
    const std::array<uint8_t, 256>& map = chunk.OwnerImage->EncodeLevelMap;
    return map == kIdentity ? nullptr : map.data();
}

inline uint8_t Mapped(const uint8_t* map, uint8_t value) {
    return map ? map[value] : value;
}

// --- Grey and palette indexes of 1, 4 and 8 bits ---------------------------------------------

// Bits of the buffer per pixel; for these formats the scanline uses the same packing.
uint32_t BufferBits(const TChunkIDAT& chunk) {
    return chunk.HeaderRef->DibInfo.bmiHeader.biBitCount;
}

// Whole rows: the buffer row is already packed like the scanline. PNG leaves the low bits
// after the last pixel unspecified (section 7.2); they are written as zeros.
void PackIndexedRow(const TChunkIDAT& chunk, const uint8_t* pixels, const uint8_t*,
                    uint8_t* packed) {
    const auto n = static_cast<size_t>(chunk.ScanlineBytes);
    std::memcpy(packed, pixels, n);
    const uint32_t usedBits = (static_cast<uint32_t>(chunk.CachedWidth) * BufferBits(chunk)) & 7;
    if (usedBits != 0) {
        packed[n - 1] &= static_cast<uint8_t>(0xFF << (8 - usedBits));
    }
}

// Pass rows: each sample is taken from its column in the buffer row and appended most
// significant bits first; every output byte is assembled whole before it is stored.
void PackIndexedPassRow(const TChunkIDAT& chunk, const uint8_t* pixels, const uint8_t*,
                        uint8_t* packed, int pass) {
    const ColumnWalk<true> walk = PassColumns(chunk, pass);
    const uint32_t d = BufferBits(chunk);
    if (d == 8) {
        for (uint32_t k = 0; k < walk.Count; ++k) {
            packed[k] = pixels[walk.At(k)];
        }
        return;
    }
    const uint32_t mask = (1u << d) - 1;
    uint32_t accumulated = 0;
    uint32_t filled = 0;
    size_t out = 0;
    for (uint32_t k = 0; k < walk.Count; ++k) {
        const uint32_t from = walk.At(k) * d;
        const uint32_t sample = (pixels[from >> 3] >> (8 - d - (from & 7))) & mask;
        accumulated = (accumulated << d) | sample;
        filled += d;
        if (filled == 8) {
            packed[out++] = static_cast<uint8_t>(accumulated);
            accumulated = 0;
            filled = 0;
        }
    }
    if (filled > 0) {
        packed[out] = static_cast<uint8_t>(accumulated << (8 - filled));
    }
}

// --- 16-bit grey or palette: the buffer holds the high byte ----------------------------------

template <bool Pass>
void PackIndexed16(const TChunkIDAT& chunk, const uint8_t* pixels, uint8_t* packed, int pass) {
    const ColumnWalk<Pass> walk = Columns<Pass>(chunk, pass);
    for (uint32_t k = 0; k < walk.Count; ++k) {
        packed[2 * k] = pixels[walk.At(k)];
        packed[2 * k + 1] = 0;
    }
}

// --- Grey with alpha --------------------------------------------------------------------------

template <bool Pass, bool Wide>
void PackGrayAlpha(const TChunkIDAT& chunk, const uint8_t* pixels, const uint8_t* alpha,
                   uint8_t* packed, int pass) {
    const ColumnWalk<Pass> walk = Columns<Pass>(chunk, pass);
    for (uint32_t k = 0; k < walk.Count; ++k) {
        const uint32_t x = walk.At(k);
        if constexpr (Wide) {
            uint8_t* out = packed + 4 * static_cast<size_t>(k);
            out[0] = pixels[x];
            out[1] = 0;
            out[2] = alpha[x];
            out[3] = 0;
        } else {
            packed[2 * static_cast<size_t>(k)] = pixels[x];
            packed[2 * static_cast<size_t>(k) + 1] = alpha[x];
        }
    }
}

// --- RGB and RGBA: the buffer holds blue, green, red ------------------------------------------

// Samples per pixel written: 3 or 4 (with alpha); Wide doubles every sample to 16 bits.
template <bool Pass, bool WithAlpha, bool Wide>
void PackColourRow(const TChunkIDAT& chunk, const uint8_t* pixels, const uint8_t* alpha,
                   uint8_t* packed, int pass) {
    constexpr size_t kSamples = WithAlpha ? 4 : 3;
    constexpr size_t kSampleBytes = Wide ? 2 : 1;
    constexpr size_t kPixelBytes = kSamples * kSampleBytes;
    const ColumnWalk<Pass> walk = Columns<Pass>(chunk, pass);
    const uint8_t* map = ColourLevelMap(chunk);
    for (uint32_t k = 0; k < walk.Count; ++k) {
        const uint32_t x = walk.At(k);
        const uint8_t* bgr = pixels + 3 * static_cast<size_t>(x);
        uint8_t* out = packed + kPixelBytes * k;
        out[0] = Mapped(map, bgr[2]);
        out[kSampleBytes] = Mapped(map, bgr[1]);
        out[2 * kSampleBytes] = Mapped(map, bgr[0]);
        if constexpr (WithAlpha) {
            out[3 * kSampleBytes] = alpha[x];
        }
        if constexpr (Wide) {
            for (size_t s = 0; s < kSamples; ++s) {
                out[2 * s + 1] = 0;
            }
        }
    }
}

// The tool writes every picture as 8-bit RGBA rows, so that case has a loop of its own.
void PackRgba8Row(const TChunkIDAT& chunk, const uint8_t* pixels, const uint8_t* alpha,
                  uint8_t* packed) {
    if (ColourLevelMap(chunk)) {
        PackColourRow<false, true, false>(chunk, pixels, alpha, packed, 0);
        return;
    }
    JoinBgrAndAlphaToRgba(pixels, alpha, packed, static_cast<size_t>(chunk.CachedWidth));
}

// Adapters from the shapes above to the two packer signatures.
template <void (*Pack)(const TChunkIDAT&, const uint8_t*, const uint8_t*, uint8_t*, int)>
void AsRow(const TChunkIDAT& chunk, const uint8_t* pixels, const uint8_t* alpha, uint8_t* packed) {
    Pack(chunk, pixels, alpha, packed, 0);
}

template <void (*Pack)(const TChunkIDAT&, const uint8_t*, uint8_t*, int)>
void IgnoringAlpha(const TChunkIDAT& chunk, const uint8_t* pixels, const uint8_t*, uint8_t* packed,
                   int pass) {
    Pack(chunk, pixels, packed, pass);
}

}  // namespace

TChunkIDAT::PackRowFn TChunkIDAT::SelectPackRow(TRowFormatKind kind) {
    using K = TRowFormatKind;
    switch (kind) {
        case K::IndexedPacked:
            return &PackIndexedRow;
        case K::Indexed16:
            return &AsRow<&IgnoringAlpha<&PackIndexed16<false>>>;
        case K::Rgb8:
            return &AsRow<&PackColourRow<false, false, false>>;
        case K::Rgb16:
            return &AsRow<&PackColourRow<false, false, true>>;
        case K::GrayAlpha8:
            return &AsRow<&PackGrayAlpha<false, false>>;
        case K::GrayAlpha16:
            return &AsRow<&PackGrayAlpha<false, true>>;
        case K::Rgba8:
            return &PackRgba8Row;
        case K::Rgba16:
            return &AsRow<&PackColourRow<false, true, true>>;
        default:
            // 2-bit images are written at 4 bits (their buffer depth); the caller turns them
            // into 4-bit images before it asks for a packer.
            return nullptr;
    }
}

TChunkIDAT::PackPassRowFn TChunkIDAT::SelectPackPassRow(TRowFormatKind kind) {
    using K = TRowFormatKind;
    switch (kind) {
        case K::IndexedPacked:
            return &PackIndexedPassRow;
        case K::Indexed16:
            return &IgnoringAlpha<&PackIndexed16<true>>;
        case K::Rgb8:
            return &PackColourRow<true, false, false>;
        case K::Rgb16:
            return &PackColourRow<true, false, true>;
        case K::GrayAlpha8:
            return &PackGrayAlpha<true, false>;
        case K::GrayAlpha16:
            return &PackGrayAlpha<true, true>;
        case K::Rgba8:
            return &PackColourRow<true, true, false>;
        case K::Rgba16:
            return &PackColourRow<true, true, true>;
        default:
            return nullptr;
    }
}
