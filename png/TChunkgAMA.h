// Image gamma times 100000. The value is kept and written back; the codec applies no gamma
// correction.
#pragma once

#include <cstdint>

#include "png/TChunk.h"

class TChunkgAMA : public TChunk {
public:
    static const TChunkClassInfo ClassInfo;
    TChunkClass ChunkClass() const override { return &ClassInfo; }

    // A new chunk holds the value 1.
    explicit TChunkgAMA(TPNGObject* owner);

    // Reads the chunk and brings its payload to four bytes.
    bool ReadBody(TStream& stream, const TChunkType& type, int32_t length) override;
    void CopyFrom(const TChunk& source) override;

    // The stored value. A payload of another length than 4 is first brought to four bytes (the
    // added bytes are 0) and 1 is returned for that call.
    uint32_t GammaValue();
    void SetGammaValue(uint32_t value);
};
