/*
 * Splits a text payload at its first zero byte into keyword and text, and joins the two again for
 * writing. KeyName and Content are the working state: Payload may lag behind them after an edit or
 * a copy, until WriteChunk rebuilds it through BuildPayload. The compressed text chunk uses the
 * same helpers with a different tail.
 */
#include "png/TChunktEXt.h"

#include <algorithm>
#include <cstring>
#include <limits>

const TChunkClassInfo TChunktEXt::ClassInfo{"TChunktEXt", &TChunk::ClassInfo,
                                            &ConstructChunk<TChunktEXt>};

bool TChunktEXt::ReadBody(TStream& stream, const TChunkType& type, int32_t length) {
    bool result = TChunk::ReadBody(stream, type, length);
    if (PayloadSize < 3) {
        return result;
    }
    KeyName = KeywordOfPayload();
    // For 8 bytes with a 5-byte keyword, the text starts at 6 and has 2 bytes. Without a zero byte
    // the keyword takes the whole payload, and the minimum stops the start at its end, giving
    // empty text.
    size_t textStart = std::min(KeyName.size() + 1, static_cast<size_t>(PayloadSize));
    Content.assign(reinterpret_cast<const char*>(Payload.data()) + textStart,
                   static_cast<size_t>(PayloadSize) - textStart);
    return result;
}

bool TChunktEXt::WriteChunk(TStream& stream) {
    if (!BuildPayload(Content)) {
        return false;
    }
    return WriteFramed(stream);
}

void TChunktEXt::CopyFrom(const TChunk& source) {
    if (!source.IsOfClass(ChunkClassOf<TChunktEXt>())) {
        return;
    }
    const auto& text = static_cast<const TChunktEXt&>(source);
    KeyName = text.KeyName;
    Content = text.Content;
}

std::string TChunktEXt::KeywordOfPayload() const {
    auto begin = Payload.begin();
    auto end = begin + PayloadSize;
    return std::string(begin, std::find(begin, end, uint8_t{0}));
}

bool TChunktEXt::BuildPayload(const std::string& tail) {
    // PNG limits a chunk's data to 2^31 - 1 bytes (section 5.3); the sum is computed in 64 bits
    // so that two long strings cannot wrap it round.
    uint64_t size = uint64_t{KeyName.size()} + 1 + tail.size();
    if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return false;
    }
    SetPayloadSize(static_cast<int32_t>(size));
    // This also sets the separator at KeyName.size(), which neither copy below writes.
    std::fill(Payload.begin(), Payload.end(), uint8_t{0});
    std::memcpy(Payload.data(), KeyName.data(), KeyName.size());
    std::memcpy(Payload.data() + KeyName.size() + 1, tail.data(), tail.size());
    return true;
}
