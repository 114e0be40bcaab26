// Uncompressed text: a keyword, a zero byte and the text (PNG standard, section 11.3.4.3).
// Keyword and text are kept as plain bytes, with none of the standard's length or character
// rules applied, so that whatever a file carried is written back. The payload is rebuilt from
// the two fields whenever the chunk is written.
#pragma once

#include <cstdint>
#include <string>

#include "png/TChunk.h"

class TChunktEXt : public TChunk {
public:
    static const TChunkClassInfo ClassInfo;
    TChunkClass ChunkClass() const override { return &ClassInfo; }

    explicit TChunktEXt(TPNGObject* owner) : TChunk(owner, &ClassInfo) {}

    // Data of fewer than 3 bytes leaves both fields as they were.
    bool ReadBody(TStream& stream, const TChunkType& type, int32_t length) override;
    // Keyword, zero byte, text. False, with nothing written, when the two together are too
    // long for one chunk.
    bool WriteChunk(TStream& stream) override;
    // Copies the keyword and the text of another text chunk (compressed or not); any other
    // chunk leaves this one unchanged.
    void CopyFrom(const TChunk& source) override;

    std::string KeyName;
    std::string Content;

protected:
    TChunktEXt(TPNGObject* owner, TChunkClass chunkClass) : TChunk(owner, chunkClass) {}

    // The keyword as it stands in Payload: the bytes before the first zero byte, or all of
    // them when there is none.
    std::string KeywordOfPayload() const;
    // Payload = keyword, zero byte, then the tail. False, with Payload unchanged, when the
    // result would be longer than a chunk may be.
    bool BuildPayload(const std::string& tail);
};
