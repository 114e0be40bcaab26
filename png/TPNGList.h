// The chunk list of an image: the chunks in file order. The image owns the chunks; the list
// only holds them.
#pragma once

#include "png/TChunk.h"
#include "png/TPNGPointerList.h"

class TPNGList : public TPNGPointerList {
public:
    using TPNGPointerList::TPNGPointerList;

    TChunk* ItemAt(uint32_t i) const { return static_cast<TChunk*>(TPNGPointerList::ItemAt(i)); }

    // Searches from the start and also accepts subclasses, so asking for a text chunk finds a
    // compressed one too; null if nothing matches.
    TChunk* FirstOfClass(TChunkClass chunkClass) const;
    template <class T>
    T* FirstOfClass() const {
        return static_cast<T*>(FirstOfClass(ChunkClassOf<T>()));
    }

    // Adds a new ancillary chunk of the class to an assembled image at the place PNG expects it
    // (gAMA after the header, tRNS after PLTE or before the image data, anything else before
    // IEND) and returns it. Critical classes, a second gAMA or tRNS, and an image without
    // header or end chunk are refused with EPngError before anything changes.
    TChunk* AddChunkOfClass(TChunkClass chunkClass);
    template <class T>
    T* AddChunkOfClass() {
        return static_cast<T*>(AddChunkOfClass(ChunkClassOf<T>()));
    }

    // Position of the chunk, -1 when it is not in the list.
    int32_t PositionOf(const TChunk* chunk) const;
};
