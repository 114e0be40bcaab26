/*
 * Converts between the seven payload bytes and the separate time fields. Reading fills the fields
 * from the payload; writing goes the other way and overwrites the payload, so changes to the
 * fields are what gets saved.
 */
#include "png/TChunktIME.h"

#include "png/format/ByteOrder.h"

const TChunkClassInfo TChunktIME::ClassInfo{"TChunktIME", &TChunk::ClassInfo,
                                            &ConstructChunk<TChunktIME>};

namespace {

constexpr int32_t kTimeDataSize = 7;

}  // namespace

bool TChunktIME::ReadBody(TStream& stream, const TChunkType& type, int32_t length) {
    bool result = TChunk::ReadBody(stream, type, length);
    if (PayloadSize == kTimeDataSize) {
        const uint8_t* p = Payload.data();
        StampYear = ReadBigEndian16(p);
        StampMonth = p[2];
        StampDay = p[3];
        StampHour = p[4];
        StampMinute = p[5];
        StampSecond = p[6];
    }
    return result;
}

bool TChunktIME::WriteChunk(TStream& stream) {
    // Sized first, because a new chunk or one read with another length need not hold the seven
    // bytes stored below.
    SetPayloadSize(kTimeDataSize);
    uint8_t* p = Payload.data();
    // High byte first, matching ReadBody: 2024 (0x07E8) is stored as 0x07, 0xE8.
    p[0] = static_cast<uint8_t>(StampYear >> 8);
    p[1] = static_cast<uint8_t>(StampYear);
    p[2] = StampMonth;
    p[3] = StampDay;
    p[4] = StampHour;
    p[5] = StampMinute;
    p[6] = StampSecond;
    return WriteFramed(stream);
}

void TChunktIME::CopyFrom(const TChunk& source) {
    TChunk::CopyFrom(source);
    // Guards the cast below; a chunk of another class has no time fields to take.
    if (!source.IsOfClass(ChunkClassOf<TChunktIME>())) {
        return;
    }
    const auto& time = static_cast<const TChunktIME&>(source);
    StampYear = time.StampYear;
    StampMonth = time.StampMonth;
    StampDay = time.StampDay;
    StampHour = time.StampHour;
    StampMinute = time.StampMinute;
    StampSecond = time.StampSecond;
}
