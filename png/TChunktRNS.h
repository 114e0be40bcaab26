// Simple transparency: one alpha per palette entry, or one grey or RGB key colour (PNG
// standard, section 11.3.2.1). The table keeps the chunk's bytes; PayloadSize says how many of
// them are written.
#pragma once

#include <array>
#include <cstdint>

#include "platform/Gdi.h"
#include "png/TChunk.h"

class TChunktRNS : public TChunk {
public:
    static const TChunkClassInfo ClassInfo;
    TChunkClass ChunkClass() const override { return &ClassInfo; }

    explicit TChunktRNS(TPNGObject* owner) : TChunk(owner, &ClassInfo) {}

    // Refuses more than 256 bytes with EPNGInvalidPalette; fills AlphaTable (255 past the data).
    bool ReadBody(TStream& stream, const TChunkType& type, int32_t length) override;
    // Writes the first PayloadSize bytes of AlphaTable.
    bool WriteChunk(TStream& stream) override;
    // Copies AlphaTable, IsColorKey, the type and the payload.
    void CopyFrom(const TChunk& source) override;

    // A COLORREF, so it compares with what the drawing layer uses; 0 without a key colour.
    COLORREF KeyColor() const;
    // Makes the colour the transparent one, in the form the header's colour type needs.
    void SetKeyColor(COLORREF color);

    bool IsColorKey = false;
    std::array<uint8_t, 256> AlphaTable{};
};
