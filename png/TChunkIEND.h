// The end chunk: no data, the last chunk of every image.
#pragma once

#include "png/TChunk.h"

class TChunkIEND : public TChunk {
public:
    static const TChunkClassInfo ClassInfo;
    TChunkClass ChunkClass() const override { return &ClassInfo; }

    explicit TChunkIEND(TPNGObject* owner) : TChunk(owner, &ClassInfo) {}
};
