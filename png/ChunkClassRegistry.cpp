/*
 * Turns the type bytes of a chunk into an object of the class that handles it. Registration fills
 * one shared list, and creation searches it from the front, so a class registered later under a
 * name already taken is not reached. Types without a class still get an object.
 */
#include "png/ChunkClassRegistry.h"

#include <cstring>
#include <string_view>

#include "png/TChunkIDAT.h"
#include "png/TChunkIEND.h"
#include "png/TChunkIHDR.h"
#include "png/TChunkPLTE.h"
#include "png/TChunkgAMA.h"
#include "png/TChunktEXt.h"
#include "png/TChunktIME.h"
#include "png/TChunktRNS.h"
#include "png/TChunkzTXt.h"

std::unique_ptr<TPNGPointerList> ChunkClassRegistry;

void RegisterChunkClass(TChunkClass chunkClass) {
    if (!ChunkClassRegistry) {
        ChunkClassRegistry = std::make_unique<TPNGPointerList>(nullptr);
    }
    // The list takes non-const pointers; the lookup casts each entry back to TChunkClass.
    ChunkClassRegistry->Append(const_cast<TChunkClassInfo*>(chunkClass));
}

void RegisterStandardChunkClasses() {
    RegisterChunkClass(ChunkClassOf<TChunkIEND>());
    RegisterChunkClass(ChunkClassOf<TChunkIHDR>());
    RegisterChunkClass(ChunkClassOf<TChunkIDAT>());
    RegisterChunkClass(ChunkClassOf<TChunkPLTE>());
    RegisterChunkClass(ChunkClassOf<TChunkgAMA>());
    RegisterChunkClass(ChunkClassOf<TChunktRNS>());
    RegisterChunkClass(ChunkClassOf<TChunktIME>());
    RegisterChunkClass(ChunkClassOf<TChunktEXt>());
    RegisterChunkClass(ChunkClassOf<TChunkzTXt>());
}

namespace {

TChunkClass FindClassForType(const TChunkType& type) {
    // The type is read as text that ends at its first zero byte.
    const char* text = reinterpret_cast<const char*>(type.data());
    // Four type bytes carry no terminator, so the length is bounded: "ID", 0, "T" reads as "ID".
    std::string_view typeName(text, strnlen(text, type.size()));
    if (ChunkClassRegistry) {
        for (uint32_t i = 0; i < ChunkClassRegistry->ItemCount(); ++i) {
            auto chunkClass = static_cast<TChunkClass>(ChunkClassRegistry->ItemAt(i));
            if (TypeNameOfClass(chunkClass) == typeName) {
                return chunkClass;
            }
        }
    }
    return ChunkClassOf<TChunk>();
}

}  // namespace

std::unique_ptr<TChunk> CreateChunkForType(TPNGObject* owner, const TChunkType& type) {
    std::unique_ptr<TChunk> chunk = CreateInstance(FindClassForType(type), owner);
    // TChunk serves every unmatched type, so only these bytes tell such chunks apart.
    chunk->TypeCode = type;
    return chunk;
}

void ReleaseChunkClassRegistry() {
    // Later lookups yield TChunk until a new registration creates another list.
    ChunkClassRegistry.reset();
}
