/*
 * Holds a chunk's bytes between stream and memory, and answers questions about chunk classes by
 * following their descriptors. ReadBody fills the payload and checks its CRC, while WriteFramed
 * computes a new CRC from the type and payload it writes. Both rely on SetPayloadSize to keep the
 * buffer and PayloadSize in step.
 */
#include "png/TChunk.h"

#include <algorithm>
#include <cstring>

#include "platform/TStream.h"
#include "png/PngExceptions.h"
#include "png/StreamReading.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"
#include "png/format/ByteOrder.h"
#include "png/format/Crc32.h"

const TChunkClassInfo TChunk::ClassInfo{"TChunk", nullptr, &ConstructChunk<TChunk>};

std::string_view TypeNameOfClass(TChunkClass chunkClass) {
    std::string_view name = chunkClass->ClassName;
    // "TChunk" itself is exactly six characters long, so the base class gets an empty name and its
    // objects start with a zero TypeCode.
    return name.size() > 6 ? name.substr(6) : std::string_view();
}

std::unique_ptr<TChunk> CreateInstance(TChunkClass chunkClass, TPNGObject* owner) {
    return chunkClass->Factory(owner);
}

bool ClassInheritsFrom(TChunkClass derived, TChunkClass base) {
    for (TChunkClass c = derived; c; c = c->BaseClass) {
        if (c == base) {
            return true;
        }
    }
    return false;
}

TChunk::TChunk(TPNGObject* owner, TChunkClass chunkClass) : Payload(1, 0), OwnerImage(owner) {
    std::string_view typeName = TypeNameOfClass(chunkClass);
    if (typeName.size() == 4) {
        std::memcpy(TypeCode.data(), typeName.data(), 4);
    }
}

void TChunk::CopyFrom(const TChunk& source) {
    TypeCode = source.TypeCode;
    // Sizing comes first so that the copy has room. The owner is left alone: the copy stays with
    // its own image.
    SetPayloadSize(source.PayloadSize);
    std::copy_n(source.Payload.begin(), PayloadSize, Payload.begin());
}

namespace {

// Payloads are read in pieces of this size when the stream cannot show that the whole length
// is there, so that a huge length field costs memory only for bytes that really arrive.
constexpr int32_t kPayloadPiece = 1 << 16;

}  // namespace

bool TChunk::ReadBody(TStream& stream, const TChunkType& type, int32_t length) {
    if (length < 0) {
        RaiseCodecError<EPngInvalidCRC>();
    }
    int32_t received = 0;
    // An unknown remainder is -1, which is below any accepted length, so such streams take the
    // piecewise path.
    if (RemainingBytes(stream) >= length) {
        SetPayloadSize(length);
        received = static_cast<int32_t>(ReadAvailable(stream, Payload.data(), length));
    } else {
        while (received < length) {
            int32_t piece = std::min(kPayloadPiece, length - received);
            // The buffer grows by one piece at a time. A length of 100000 is read as 65536 and
            // then 34464 bytes, and a short piece ends the loop.
            SetPayloadSize(received + piece);
            auto got =
                static_cast<int32_t>(ReadAvailable(stream, Payload.data() + received, piece));
            received += got;
            if (got < piece) {
                break;
            }
        }
    }
    // Drops the part of the last piece that never arrived, so PayloadSize counts only real bytes
    // even when an exception follows.
    SetPayloadSize(received);
    uint8_t field[4] = {};
    bool complete = received == length && ReadAvailable(stream, field, 4) == 4;
    // Data that ran out before its CRC field can only be reported as a CRC failure.
    if (!complete) {
        RaiseCodecError<EPngInvalidCRC>();
    }
    // The CRC runs over the type and then the data, without the length field, so the type must be
    // fed in first.
    uint32_t crc = UpdateCrc(UpdateCrc(0xFFFFFFFFu, type.data(), 4), Payload.data(), PayloadSize);
    if (!StoredCrcMatches(ReadBigEndian32(field), crc)) {
        RaiseCodecError<EPngInvalidCRC>();
    }
    return true;
}

bool TChunk::WriteChunk(TStream& stream) {
    return WriteFramed(stream);
}

void TChunk::SetPayloadSize(int32_t n) {
    n = std::max(n, 0);
    // The extra byte keeps the vector non-empty, even for a chunk without data.
    Payload.resize(static_cast<size_t>(n) + 1);
    PayloadSize = n;
}

int32_t TChunk::PositionInList() const {
    return OwnerImage ? OwnerImage->ChunkSequence.PositionOf(this) : -1;
}

TChunkIHDR* TChunk::HeaderOfImage() const {
    if (!OwnerImage) {
        return nullptr;
    }
    TChunk* first = OwnerImage->ChunkSequence.ItemAt(0);
    return first && first->IsOfClass(ChunkClassOf<TChunkIHDR>()) ? static_cast<TChunkIHDR*>(first)
                                                                 : nullptr;
}

bool TChunk::WriteFramed(TStream& stream) {
    uint8_t head[8];
    WriteBigEndian32(head, static_cast<uint32_t>(PayloadSize));
    std::memcpy(head + 4, TypeCode.data(), 4);
    stream.WriteBuffer(head, 8);
    if (PayloadSize > 0) {
        stream.WriteBuffer(Payload.data(), PayloadSize);
    }
    uint8_t tail[4];
    WriteBigEndian32(tail, ChunkCrc(TypeCode.data(), Payload.data(), PayloadSize));
    stream.WriteBuffer(tail, 4);
    return true;
}
