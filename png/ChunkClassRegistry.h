// The process-wide list of registered chunk classes, which the load driver consults to create
// one object per chunk type. It exists between program start and program end
// (PngCodecRegistration). It has no lock: classes are registered and the list released only
// while no other thread uses the codec; in between, any number of threads read it at once.
#pragma once

#include <memory>

#include "png/TChunk.h"
#include "png/TPNGPointerList.h"
#include "png/format/ChunkType.h"

// Null until the first RegisterChunkClass.
extern std::unique_ptr<TPNGPointerList> ChunkClassRegistry;

// Creates the registry when needed and appends the class.
void RegisterChunkClass(TChunkClass chunkClass);
// The classes of the chunks this codec understands, in a fixed order.
void RegisterStandardChunkClasses();
// The first registered class whose type name equals the type (case-sensitive, the type taken
// as text up to its first zero byte) creates the chunk; TChunk when none does. TypeCode is set
// to the raw type bytes.
std::unique_ptr<TChunk> CreateChunkForType(TPNGObject* owner, const TChunkType& type);
// Frees the registry.
void ReleaseChunkClassRegistry();
