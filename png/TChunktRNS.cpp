/*
 * Keeps transparency data in a fixed table of 256 bytes whose meaning depends on the header's
 * colour type: alphas for a palette image, big-endian samples of one key colour for grey and RGB.
 * Reading copies the payload into the table, and writing copies the table back over it. KeyColor
 * and SetKeyColor therefore work on the table alone, with PayloadSize marking how much of it
 * counts. Both look up the colour type on each call, so the chunk needs its image's header to
 * interpret the bytes.
 */
#include "png/TChunktRNS.h"

#include <algorithm>

#include "png/PngExceptions.h"
#include "png/TChunkIHDR.h"
#include "png/TChunkPLTE.h"
#include "png/TPNGObject.h"

const TChunkClassInfo TChunktRNS::ClassInfo{"TChunktRNS", &TChunk::ClassInfo,
                                            &ConstructChunk<TChunktRNS>};

namespace {

// Gives -1 without a header, which matches no colour type and sends the callers' switches to their
// default case.
int ColorTypeOf(const TChunk& chunk) {
    TChunkIHDR* header = chunk.HeaderOfImage();
    return header ? header->HeaderFields.ColorType : -1;
}

}  // namespace

bool TChunktRNS::ReadBody(TStream& stream, const TChunkType& type, int32_t length) {
    bool result = TChunk::ReadBody(stream, type, length);
    // Has to come before the copy, since AlphaTable holds just 256 bytes.
    if (length > 256) {
        RaiseCodecError<EPNGInvalidPalette>();
    }
    // A palette chunk may list fewer alphas than there are colours; the entries it omits count as
    // opaque.
    AlphaTable.fill(255);
    std::copy_n(Payload.begin(), length, AlphaTable.begin());
    switch (ColorTypeOf(*this)) {
        case kColorGrey:
        case kColorRgb:
            IsColorKey = true;
            break;
        case kColorPalette: {
            // One entry that is not opaque reads as a key colour, even a half-transparent one.
            auto notOpaque = std::count_if(AlphaTable.begin(), AlphaTable.begin() + length,
                                           [](uint8_t alpha) { return alpha != 255; });
            // Alphas 255, 0, 255 give a count of 1 and so a key colour; 0, 128 give 2 and stay a
            // table of alphas.
            IsColorKey = notOpaque == 1;
            break;
        }
        default:
            break;
    }
    return result;
}

bool TChunktRNS::WriteChunk(TStream& stream) {
    // The table can fill no more than 256 bytes; a longer payload goes out as it stands.
    if (PayloadSize <= 256) {
        std::copy_n(AlphaTable.begin(), PayloadSize, Payload.begin());
    }
    return WriteFramed(stream);
}

void TChunktRNS::CopyFrom(const TChunk& source) {
    if (source.IsOfClass(ChunkClassOf<TChunktRNS>())) {
        const auto& transparency = static_cast<const TChunktRNS&>(source);
        AlphaTable = transparency.AlphaTable;
        IsColorKey = transparency.IsColorKey;
    }
    TChunk::CopyFrom(source);
}

COLORREF TChunktRNS::KeyColor() const {
    switch (ColorTypeOf(*this)) {
        case kColorGrey: {
            // The high byte of the stored 16-bit grey sample.
            uint32_t v = AlphaTable[0];
            return v | (v << 8) | (v << 16);
        }
        case kColorRgb:
            // Big-endian samples: the odd bytes carry the 8-bit value of each channel.
            return AlphaTable[1] | (static_cast<uint32_t>(AlphaTable[3]) << 8) |
                   (static_cast<uint32_t>(AlphaTable[5]) << 16);
        case kColorPalette: {
            const TChunkPLTE* palette =
                OwnerImage ? OwnerImage->ChunkSequence.FirstOfClass<TChunkPLTE>() : nullptr;
            if (!palette) {
                return 0;
            }
            // The limit of 256 keeps i inside the table and within the uint8_t index that
            // ColorEntry takes.
            int32_t count = std::min(PayloadSize, 256);
            for (int32_t i = 0; i < count; ++i) {
                if (AlphaTable[i] == 0) {
                    uint32_t entry = palette->ColorEntry(static_cast<uint8_t>(i));
                    // Swaps red and blue, because a COLORREF has red lowest: entry 0xFF8000
                    // becomes 0x0080FF.
                    return ((entry >> 16) & 0xFF) | (entry & 0xFF00) | ((entry & 0xFF) << 16);
                }
            }
            return 0;
        }
        default:
            return 0;
    }
}

void TChunktRNS::SetKeyColor(COLORREF color) {
    const uint8_t red = color & 0xFF;
    const uint8_t green = (color >> 8) & 0xFF;
    const uint8_t blue = (color >> 16) & 0xFF;
    // Clearing the whole table also zeroes the high bytes of the samples and, for a palette, the
    // alpha of the chosen entry.
    AlphaTable.fill(0);
    IsColorKey = true;
    switch (ColorTypeOf(*this)) {
        case kColorGrey:
            SetPayloadSize(2);
            AlphaTable[1] = red;
            break;
        case kColorRgb:
            SetPayloadSize(6);
            AlphaTable[1] = red;
            AlphaTable[3] = green;
            AlphaTable[5] = blue;
            break;
        case kColorPalette: {
            // The header is not null here: ColorTypeOf just read the palette type from it.
            const RGBQUAD* colors = HeaderOfImage()->DibInfo.bmiColors;
            int32_t index = 0;
            for (int32_t i = 0; i < 256; ++i) {
                if (colors[i].rgbBlue == blue && colors[i].rgbGreen == green &&
                    colors[i].rgbRed == red) {
                    index = i;
                    break;
                }
            }
            // Entries before the match become opaque and the match keeps its 0. A match at index 3
            // gives 255, 255, 255, 0 and a payload of four bytes.
            std::fill_n(AlphaTable.begin(), index, 255);
            SetPayloadSize(index + 1);
            break;
        }
        default:
            break;
    }
}
