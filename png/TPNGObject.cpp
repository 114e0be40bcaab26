#include "png/TPNGObject.h"

#include <cstring>
#include <limits>
#include <memory>

#include "platform/TStream.h"
#include "png/ChunkClassRegistry.h"
#include "png/PngExceptions.h"
#include "png/StreamReading.h"
#include "png/TChunkIHDR.h"
#include "png/format/ByteOrder.h"
#include "png/format/ChunkType.h"
#include "png/format/PngFormat.h"

TPNGObject::TPNGObject() : ChunkSequence(this) {
    ResetLevelMaps();
}

TPNGObject::~TPNGObject() {
    DiscardChunks();
    if (LogicalPaletteHandle) {
        DeleteObject(LogicalPaletteHandle);
    }
}

void TPNGObject::DiscardChunks() {
    ResetLevelMaps();
    for (uint32_t i = 0; i < ChunkSequence.ItemCount(); ++i) {
        std::unique_ptr<TChunk> chunk(ChunkSequence.ItemAt(i));
        ChunkSequence.StoreAt(i, nullptr);
    }
    ChunkSequence.Resize(0);
}

void TPNGObject::ResetLevelMaps() {
    for (int i = 0; i < 256; ++i) {
        EncodeLevelMap[i] = static_cast<uint8_t>(i);
        DecodeLevelMap[i] = static_cast<uint8_t>(i);
    }
}

bool TPNGObject::HasHeaderChunk() const {
    TChunk* first = ChunkSequence.ItemAt(0);
    return first && first->IsOfClass(ChunkClassOf<TChunkIHDR>());
}

TChunkIHDR* TPNGObject::HeaderChunk() const {
    if (!HasHeaderChunk()) {
        RaiseCodecError<EPNGHeaderNotPresent>();
    }
    return static_cast<TChunkIHDR*>(ChunkSequence.ItemAt(0));
}

void TPNGObject::SetIdatChunkLimit(int32_t value) {
    idatChunkLimit_ = value < 65535 ? 65535 : value;
}

namespace {

// Reads a field of four bytes; false when the stream cannot deliver all of them, which ends
// the data like a missing field.
bool ReadField(TStream& stream, uint8_t (&field)[4]) {
    return ReadAvailable(stream, field, 4) == 4;
}

}  // namespace

void TPNGObject::ReadFromStream(TStream& stream) {
    DiscardChunks();
    std::vector<uint64_t>().swap(WideSamples);
    uint8_t signature[8] = {};
    if (ReadAvailable(stream, signature, 8) != 8 || std::memcmp(signature, PngSignature, 8) != 0) {
        RaiseCodecError<EPNGInvalidFileHeader>();
    }
    // The list grows ten slots at a time; slots past the chunks stored are null and are cut
    // off whenever the load ends, by success or failure.
    uint32_t stored = 0;
    bool sawImageData = false;
    ChunkSequence.Resize(10);
    try {
        for (;;) {
            if (ChunkSequence.ItemCount() < stored + 1) {
                ChunkSequence.Resize(ChunkSequence.ItemCount() + 10);
            }
            uint8_t lengthField[4];
            TChunkType type{};
            if (!ReadField(stream, lengthField) || ReadAvailable(stream, type.data(), 4) != 4) {
                RaiseCodecError<EPngUnexpectedEnd>();
            }
            if (stored == 0 && !TypeIs(type, kChunkIHDR)) {
                RaiseCodecError<EPNGIHDRNotFirst>();
            }
            // PNG limits lengths to 2^31 - 1 (section 5.3); a larger one is damage, and no
            // memory is spent on it.
            uint32_t length = ReadBigEndian32(lengthField);
            if (length > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
                RaiseCodecError<EPngInvalidCRC>();
            }
            // The image data chunk reads every consecutive IDAT chunk itself, so a later IDAT
            // is left over; cHRM is dropped. Neither is read nor checked.
            if ((sawImageData && TypeIs(type, kChunkIDAT)) || TypeIs(type, kChunkcHRM)) {
                stream.Seek(static_cast<int64_t>(length) + 4);
                continue;
            }
            if (TypeIs(type, kChunkIDAT)) {
                sawImageData = true;
            }
            std::unique_ptr<TChunk> created = CreateChunkForType(this, type);
            TChunk* chunk = created.get();
            ChunkSequence.StoreAt(stored++, created.release());
            if (chunk->IsExactly(ChunkClassOf<TChunk>()) && IsCriticalType(type)) {
                RaiseCodecError<EPNGUnknownCriticalChunk>();
            }
            if (!chunk->ReadBody(stream, type, static_cast<int32_t>(length)) ||
                TypeIs(type, kChunkIEND)) {
                break;
            }
        }
    } catch (...) {
        ChunkSequence.Resize(stored);
        throw;
    }
    ChunkSequence.Resize(stored);
    if (!sawImageData) {
        RaiseCodecError<EPNGNoImageData>();
    }
}

void TPNGObject::WriteToStream(TStream& stream) {
    stream.WriteBuffer(PngSignature, sizeof(PngSignature));
    for (uint32_t i = 0; i < ChunkSequence.ItemCount(); ++i) {
        if (TChunk* chunk = ChunkSequence.ItemAt(i)) {
            chunk->WriteChunk(stream);
        }
    }
}
