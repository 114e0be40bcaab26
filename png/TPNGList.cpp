#include "png/TPNGList.h"

#include <memory>

#include "png/PngExceptions.h"
#include "png/TChunkIDAT.h"
#include "png/TChunkIEND.h"
#include "png/TChunkIHDR.h"
#include "png/TChunkPLTE.h"
#include "png/TChunkgAMA.h"
#include "png/TChunktRNS.h"

TChunk* TPNGList::FirstOfClass(TChunkClass chunkClass) const {
    for (uint32_t i = 0; i < ItemCount(); ++i) {
        TChunk* chunk = ItemAt(i);
        if (chunk && chunk->IsOfClass(chunkClass)) {
            return chunk;
        }
    }
    return nullptr;
}

int32_t TPNGList::PositionOf(const TChunk* chunk) const {
    for (uint32_t i = 0; i < ItemCount(); ++i) {
        if (chunk && ItemAt(i) == chunk) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

namespace {

bool IsCriticalClass(TChunkClass chunkClass) {
    return chunkClass == ChunkClassOf<TChunkIHDR>() || chunkClass == ChunkClassOf<TChunkIDAT>() ||
           chunkClass == ChunkClassOf<TChunkPLTE>() || chunkClass == ChunkClassOf<TChunkIEND>();
}

}  // namespace

TChunk* TPNGList::AddChunkOfClass(TChunkClass chunkClass) {
    // PNG allows one gAMA and one tRNS per image, and the critical chunks are the image's own.
    bool single =
        chunkClass == ChunkClassOf<TChunkgAMA>() || chunkClass == ChunkClassOf<TChunktRNS>();
    if (IsCriticalClass(chunkClass) || (single && FirstOfClass(chunkClass))) {
        RaiseCodecError<EPngError>(kPngErrorCriticalChunkExists);
    }
    TChunk* end = FirstOfClass<TChunkIEND>();
    TChunk* header = FirstOfClass<TChunkIHDR>();
    if (!end || !header) {
        RaiseCodecError<EPngError>(kPngErrorInvalidImage);
    }
    std::unique_ptr<TChunk> chunk = CreateInstance(chunkClass, OwnerImage);
    int32_t position = PositionOf(end);
    if (chunkClass == ChunkClassOf<TChunkgAMA>()) {
        position = PositionOf(header) + 1;
    } else if (chunkClass == ChunkClassOf<TChunktRNS>()) {
        // tRNS belongs after PLTE and before the image data (PNG standard, section 5.6).
        if (TChunk* palette = FirstOfClass<TChunkPLTE>()) {
            position = PositionOf(palette) + 1;
        } else if (TChunk* data = FirstOfClass<TChunkIDAT>()) {
            position = PositionOf(data);
        } else {
            position = PositionOf(header) + 1;
        }
    }
    // A list whose header or palette stands last would make the position its end, where
    // InsertAt does nothing; the chunk is appended then rather than lost.
    TChunk* added = chunk.release();
    if (static_cast<uint32_t>(position) < ItemCount()) {
        InsertAt(static_cast<uint32_t>(position), added);
    } else {
        Append(added);
    }
    return added;
}
