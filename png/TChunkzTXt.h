// Compressed text: a keyword, a zero byte, the compression method (0, zlib) and the zlib stream
// of the text (PNG standard, section 11.3.4.4). Content holds the text uncompressed; it is
// compressed again at the image's DeflateLevel whenever the chunk is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "png/TChunktEXt.h"

// The most text a compressed text chunk may inflate to. A few bytes of zlib data can claim
// gigabytes of text (a "zlib bomb"); past this limit the text counts as damaged. 64 MiB is far
// beyond any real annotation and still cheap to hold.
inline constexpr size_t kLargestInflatedText = size_t{64} << 20;

class TChunkzTXt : public TChunktEXt {
public:
    static const TChunkClassInfo ClassInfo;
    TChunkClass ChunkClass() const override { return &ClassInfo; }

    explicit TChunkzTXt(TPNGObject* owner) : TChunktEXt(owner, &ClassInfo) {}

    // Damaged or unknown compression, or text past kLargestInflatedText, leaves Content empty
    // and raises nothing.
    bool ReadBody(TStream& stream, const TChunkType& type, int32_t length) override;
    // An empty Content becomes one space first (zlib data of nothing would carry no text).
    // False, with nothing written, when compression fails.
    bool WriteChunk(TStream& stream) override;
};
