// Base of the chunk classes. Chunks of types we do not know are plain TChunk objects that keep
// their type and bytes, so saving reproduces them exactly.
//
// A chunk owns its payload (always one byte longer than PayloadSize) and belongs to the image
// whose list holds it. The framing on the stream is length, type, data, CRC (PNG standard,
// section 5.3); ReadBody is called after the load driver has read the length and the type.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "png/format/ChunkType.h"
#include "png/format/PngFormat.h"

class TChunk;
class TChunkIHDR;
class TPNGObject;
class TStream;

// What the codec knows of a chunk class: its name (the type name is the name without its
// first six characters, "TChunkIHDR" gives "IHDR"), its base class and its factory. The
// descriptors are constants, so nothing depends on the order of static initialisation.
struct TChunkClassInfo {
    const char* ClassName;
    const TChunkClassInfo* BaseClass;  // null for TChunk
    std::unique_ptr<TChunk> (*Factory)(TPNGObject* owner);
};
using TChunkClass = const TChunkClassInfo*;

// The descriptor of a chunk class named in code: ChunkClassOf<TChunkgAMA>().
template <class T>
constexpr TChunkClass ChunkClassOf() {
    return &T::ClassInfo;
}

// The class name without its first six characters; empty for TChunk.
std::string_view TypeNameOfClass(TChunkClass chunkClass);
// A new, empty chunk object of that class belonging to owner.
std::unique_ptr<TChunk> CreateInstance(TChunkClass chunkClass, TPNGObject* owner);
// True when derived is base or derives from it.
bool ClassInheritsFrom(TChunkClass derived, TChunkClass base);

// Defines the descriptor of a chunk class in its .cpp file.
template <class T>
std::unique_ptr<TChunk> ConstructChunk(TPNGObject* owner) {
    return std::make_unique<T>(owner);
}

class TChunk {
public:
    static const TChunkClassInfo ClassInfo;

    // Base construction: TypeCode from the class's type name when it has four characters
    // (zero otherwise), a one-byte payload, PayloadSize 0.
    explicit TChunk(TPNGObject* owner) : TChunk(owner, &ClassInfo) {}
    virtual ~TChunk() = default;
    TChunk(const TChunk&) = delete;
    TChunk& operator=(const TChunk&) = delete;

    // The class of this object.
    virtual TChunkClass ChunkClass() const { return &ClassInfo; }
    bool IsOfClass(TChunkClass chunkClass) const {
        return ClassInheritsFrom(ChunkClass(), chunkClass);
    }
    bool IsExactly(TChunkClass chunkClass) const { return ChunkClass() == chunkClass; }

    // Copies TypeCode and the payload.
    virtual void CopyFrom(const TChunk& source);
    // Reads length bytes of data and the CRC field and checks the CRC over type and data;
    // throws EPngInvalidCRC on a mismatch or when the stream ends first. length is at most
    // 2^31 - 1; the payload grows only as the bytes arrive.
    virtual bool ReadBody(TStream& stream, const TChunkType& type, int32_t length);
    // Writes the chunk; the base writes it as stored.
    virtual bool WriteChunk(TStream& stream);

    // PayloadSize = n and Payload resized to n + 1 bytes, keeping what fits.
    void SetPayloadSize(int32_t n);
    // Position in the owner's ChunkSequence, -1 when it is not there.
    int32_t PositionInList() const;
    // The chunk at position 0 of the owner's list taken as the header; null when the list is
    // empty or that chunk is not a header.
    TChunkIHDR* HeaderOfImage() const;
    // Length, type, the payload and the CRC, exactly as stored. Returns true.
    bool WriteFramed(TStream& stream);

    std::vector<uint8_t> Payload;
    int32_t PayloadSize = 0;
    TPNGObject* OwnerImage = nullptr;
    TChunkType TypeCode{};

protected:
    TChunk(TPNGObject* owner, TChunkClass chunkClass);
};
