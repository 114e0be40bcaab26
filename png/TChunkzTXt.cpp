/*
 * Stores text as zlib data on top of the plain text chunk, which supplies the payload loading and
 * keyword handling. Reading parses the loaded payload a second time to inflate the text; writing
 * compresses Content and has BuildPayload put the keyword in front.
 */
#include "png/TChunkzTXt.h"

#include <string>
#include <vector>

#include "png/TPNGObject.h"
#include "png/format/ZlibSession.h"

const TChunkClassInfo TChunkzTXt::ClassInfo{"TChunkzTXt", &TChunktEXt::ClassInfo,
                                            &ConstructChunk<TChunkzTXt>};

namespace {

// The only compression method PNG defines for text: zlib's deflate.
constexpr uint8_t kZlibMethod = 0;

// The level an image without owner would have: the image's default.
constexpr int kDefaultDeflateLevel = 7;

}  // namespace

bool TChunkzTXt::ReadBody(TStream& stream, const TChunkType& type, int32_t length) {
    bool result = TChunktEXt::ReadBody(stream, type, length);
    if (PayloadSize < 4) {
        return result;
    }
    KeyName = KeywordOfPayload();
    // Cleared ahead of the checks, so that each early exit below leaves no text rather than bytes
    // of the compressed stream.
    Content.clear();
    // Separator and method byte must both follow the keyword.
    size_t methodAt = KeyName.size() + 1;
    // Without a zero byte the keyword is the whole payload, methodAt lies past its end and the
    // first test stops the read.
    if (methodAt >= static_cast<size_t>(PayloadSize) || Payload[methodAt] != kZlibMethod) {
        return result;
    }
    // With a keyword of 3 bytes, the separator is at 3, the method at 4 and the data at 5.
    size_t dataAt = methodAt + 1;
    std::vector<uint8_t> text;
    std::string errorText;
    if (InflateWholeBuffer(Payload.data() + dataAt, static_cast<size_t>(PayloadSize) - dataAt, text,
                           errorText, kLargestInflatedText)) {
        Content.assign(text.begin(), text.end());
    }
    return result;
}

bool TChunkzTXt::WriteChunk(TStream& stream) {
    if (Content.empty()) {
        // The space stays in the chunk after writing.
        Content = " ";
    }
    int level = OwnerImage ? OwnerImage->DeflateLevel : kDefaultDeflateLevel;
    std::vector<uint8_t> compressed;
    std::string errorText;
    if (!DeflateWholeBuffer(reinterpret_cast<const uint8_t*>(Content.data()), Content.size(), level,
                            errorText, compressed)) {
        return false;
    }
    std::string tail(1, static_cast<char>(kZlibMethod));
    tail.append(compressed.begin(), compressed.end());
    if (!BuildPayload(tail)) {
        return false;
    }
    return WriteFramed(stream);
}
