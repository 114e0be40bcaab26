/*
 * Moves palette colours between the chunk's three-byte entries and the colour table of the image's
 * header, so a header must already be in the image for reading, writing or lookup. Samples pass
 * through DecodeLevelMap on the way in and EncodeLevelMap on the way out. EntryCount, set by
 * reading or copying, tells writing and lookup how much of the table belongs to the palette.
 */
#include "png/TChunkPLTE.h"

#include <algorithm>

#include "png/PngExceptions.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"

const TChunkClassInfo TChunkPLTE::ClassInfo{"TChunkPLTE", &TChunk::ClassInfo,
                                            &ConstructChunk<TChunkPLTE>};

bool TChunkPLTE::ReadBody(TStream& stream, const TChunkType& type, int32_t length) {
    bool result = TChunk::ReadBody(stream, type, length);
    // Entries of three bytes, at most 256 of them (PNG standard, section 11.2.3).
    if (length % 3 != 0 || length / 3 > 256) {
        RaiseCodecError<EPNGInvalidPalette>();
    }
    TChunkIHDR* header = HeaderOfImage();
    if (!header) {
        RaiseCodecError<EPNGHeaderNotPresent>();
    }
    // A length of 9 gives 3 entries; 10 and 771 (257 entries) were refused above, so the loop
    // stays within 256 table entries.
    EntryCount = length / 3;
    const std::array<uint8_t, 256>& levels = OwnerImage->DecodeLevelMap;
    for (int32_t i = 0; i < EntryCount; ++i) {
        const uint8_t* rgb = Payload.data() + 3 * i;
        RGBQUAD& entry = header->DibInfo.bmiColors[i];
        entry.rgbRed = levels[rgb[0]];
        entry.rgbGreen = levels[rgb[1]];
        entry.rgbBlue = levels[rgb[2]];
        entry.rgbReserved = 0;
    }
    return result;
}

bool TChunkPLTE::WriteChunk(TStream& stream) {
    TChunkIHDR* header = HeaderOfImage();
    if (!header) {
        RaiseCodecError<EPNGHeaderNotPresent>();
    }
    // EntryCount is a public field, so the cap keeps a larger value from running past the colour
    // table.
    int32_t count = std::min(EntryCount, 256);
    SetPayloadSize(3 * count);
    const std::array<uint8_t, 256>& levels = OwnerImage->EncodeLevelMap;
    for (int32_t i = 0; i < count; ++i) {
        const RGBQUAD& entry = header->DibInfo.bmiColors[i];
        uint8_t* rgb = Payload.data() + 3 * i;
        rgb[0] = levels[entry.rgbRed];
        rgb[1] = levels[entry.rgbGreen];
        rgb[2] = levels[entry.rgbBlue];
    }
    return WriteFramed(stream);
}

void TChunkPLTE::CopyFrom(const TChunk& source) {
    if (!source.IsOfClass(ChunkClassOf<TChunkPLTE>())) {
        RaiseCodecError<EPngError>(kPngErrorIncompatibleChunks);
    }
    EntryCount = static_cast<const TChunkPLTE&>(source).EntryCount;
}

uint32_t TChunkPLTE::ColorEntry(uint8_t index) const {
    TChunkIHDR* header = HeaderOfImage();
    // With EntryCount 0 the highest valid index is -1, so even index 0 is refused.
    if (static_cast<int32_t>(index) > EntryCount - 1 || !header) {
        RaiseCodecError<EPngError>(kPngErrorNoSuchPaletteEntry);
    }
    const RGBQUAD& entry = header->DibInfo.bmiColors[index];
    // Red 0x11, green 0x22 and blue 0x33 give 0x112233.
    return entry.rgbBlue | (static_cast<uint32_t>(entry.rgbGreen) << 8) |
           (static_cast<uint32_t>(entry.rgbRed) << 16);
}
