// The palette. Its colours live in the header's colour table (DibInfo), where the pixel buffer
// of palette and low-depth images can use them directly; the chunk keeps only their number.
#pragma once

#include <cstdint>

#include "png/TChunk.h"

class TChunkPLTE : public TChunk {
public:
    static const TChunkClassInfo ClassInfo;
    TChunkClass ChunkClass() const override { return &ClassInfo; }

    explicit TChunkPLTE(TPNGObject* owner) : TChunk(owner, &ClassInfo) {}

    // Reads up to 256 entries of red, green, blue into the colour table; any other length is
    // refused with EPNGInvalidPalette.
    bool ReadBody(TStream& stream, const TChunkType& type, int32_t length) override;
    // Rebuilds the payload from the first EntryCount colour-table entries.
    bool WriteChunk(TStream& stream) override;
    // Copies EntryCount only: the colours travel with the header's colour table.
    void CopyFrom(const TChunk& source) override;

    // Packed the way DIB colour tables hold it (blue lowest, red in the third byte), so callers
    // can compare it with bitmap pixels directly. An index past the table is a codec error.
    uint32_t ColorEntry(uint8_t index) const;

    int32_t EntryCount = 0;
};
