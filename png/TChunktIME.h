// The time of the image's last modification (PNG standard, section 11.3.6.1): year, month,
// day, hour, minute, second. The fields take any value; nothing checks that they form a date.
// The payload is rebuilt from them, always 7 bytes, whenever the chunk is written.
#pragma once

#include <cstdint>

#include "png/TChunk.h"

class TChunktIME : public TChunk {
public:
    static const TChunkClassInfo ClassInfo;
    TChunkClass ChunkClass() const override { return &ClassInfo; }

    explicit TChunktIME(TPNGObject* owner) : TChunk(owner, &ClassInfo) {}

    // Data of any length but 7 leaves the fields as they were.
    bool ReadBody(TStream& stream, const TChunkType& type, int32_t length) override;
    bool WriteChunk(TStream& stream) override;
    // The type and payload, then the time of another time chunk.
    void CopyFrom(const TChunk& source) override;

    uint16_t StampYear = 0;
    uint8_t StampMonth = 0;
    uint8_t StampDay = 0;
    uint8_t StampHour = 0;
    uint8_t StampMinute = 0;
    uint8_t StampSecond = 0;
};
