#include "png/TChunkgAMA.h"

#include "png/PngExceptions.h"
#include "png/format/ByteOrder.h"

const TChunkClassInfo TChunkgAMA::ClassInfo{"TChunkgAMA", &TChunk::ClassInfo,
                                            &ConstructChunk<TChunkgAMA>};

TChunkgAMA::TChunkgAMA(TPNGObject* owner) : TChunk(owner, &ClassInfo) {
    SetGammaValue(1);
}

bool TChunkgAMA::ReadBody(TStream& stream, const TChunkType& type, int32_t length) {
    bool result = TChunk::ReadBody(stream, type, length);
    GammaValue();
    return result;
}

void TChunkgAMA::CopyFrom(const TChunk& source) {
    if (!source.IsOfClass(ChunkClassOf<TChunkgAMA>())) {
        RaiseCodecError<EPngError>(kPngErrorIncompatibleChunks);
    }
    // The source's value as GammaValue would report it, without normalising the source.
    const auto& gamma = static_cast<const TChunkgAMA&>(source);
    SetGammaValue(gamma.PayloadSize == 4 ? ReadBigEndian32(gamma.Payload.data()) : 1);
}

uint32_t TChunkgAMA::GammaValue() {
    if (PayloadSize == 4) {
        return ReadBigEndian32(Payload.data());
    }
    // Bring the payload to the four bytes the chunk must have; bytes added are 0.
    int32_t old = PayloadSize;
    SetPayloadSize(4);
    for (int32_t i = old; i < 4; ++i) {
        Payload[i] = 0;
    }
    return 1;
}

void TChunkgAMA::SetGammaValue(uint32_t value) {
    if (PayloadSize != 4) {
        SetPayloadSize(4);
    }
    WriteBigEndian32(Payload.data(), value);
}
