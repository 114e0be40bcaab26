// The image data inflated in one piece by a whole-buffer engine. This path only ever gives the
// pixels zlib's stream would give: it is taken when every IDAT chunk is sound and the data
// inflates to exactly the scanlines the header asks for; in every other case the stream is put
// back and the streaming decoder reads the data again, with its own results and messages.
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/AllocationLimits.h"
#include "core/CheckedSize.h"
#include "platform/PixelMemory.h"
#include "platform/TStream.h"
#include "png/InflateEngine.h"
#include "png/StreamReading.h"
#include "png/TChunkIDAT.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"
#include "png/format/Adam7.h"
#include "png/format/ByteOrder.h"
#include "png/format/ChunkType.h"
#include "png/format/Crc32.h"
#include "png/format/PngFormat.h"

namespace {

// Appends one chunk's data and checks its CRC; false when it is short or does not match.
bool AppendChunkData(TStream& stream, uint32_t length, std::vector<uint8_t>& data) {
    // A length past the end of the stream cannot be read in full: nothing is allocated for
    // what a damaged or hostile field claims.
    uint64_t total = 0;
    if (static_cast<int64_t>(length) > stream.Size() - stream.Position() ||
        !CheckedAdd(data.size(), length, total) || !AllocationFits(total)) {
        return false;
    }
    const size_t at = data.size();
    data.resize(static_cast<size_t>(total));
    if (ReadAvailable(stream, data.data() + at, length) != length) {
        return false;
    }
    const uint32_t crc =
        UpdateCrc(UpdateCrc(0xFFFFFFFFu, kChunkIDAT.data(), 4), data.data() + at, length);
    uint8_t field[4] = {};
    return ReadAvailable(stream, field, 4) == 4 && StoredCrcMatches(ReadBigEndian32(field), crc);
}

// Collects the data of the run of IDAT chunks whose first data starts here, and leaves the
// stream at the header of the first chunk that is not IDAT. The driver passes over IDAT chunks
// the streaming decoder did not need without reading them, so taking them in here changes
// nothing as long as they are sound.
bool GatherIdatData(TStream& stream, uint32_t length, std::vector<uint8_t>& data) {
    // The data cannot be longer than what is left of the stream: one allocation serves.
    const int64_t left = stream.Size() - stream.Position();
    if (left > 0 && AllocationFits(static_cast<uint64_t>(left))) {
        data.reserve(static_cast<size_t>(left));
    }
    for (;;) {
        if (!AppendChunkData(stream, length, data)) {
            return false;
        }
        uint8_t head[8] = {};
        const int64_t got = ReadAvailable(stream, head, 8);
        if (got != 8 || std::memcmp(head + 4, kChunkIDAT.data(), 4) != 0) {
            stream.Seek(-got);
            return true;
        }
        length = ReadBigEndian32(head);
        if (length > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
            return false;
        }
    }
}

}  // namespace

bool TChunkIDAT::InflatedSizeOfImage(uint64_t& size) const {
    const THeaderFields& fields = HeaderRef->HeaderFields;
    if (OwnerImage->InterlaceMode == 0) {
        return CheckedMul(static_cast<uint64_t>(ScanlineBytes) + 1, fields.Height, size);
    }
    size = 0;
    for (const TAdam7Pass& pass : kAdam7Passes) {
        const uint64_t bytes =
            BytesForPixels(Adam7PassWidth(pass, fields.Width), fields.ColorType, fields.BitDepth);
        // A pass without columns has no scanlines at all, not even filter bytes.
        uint64_t passBytes = 0;
        if (bytes > 0 && (!CheckedMul(bytes + 1, Adam7PassHeight(pass, fields.Height), passBytes) ||
                          !CheckedAdd(size, passBytes, size))) {
            return false;
        }
    }
    return true;
}

bool TChunkIDAT::DecodeThroughEngine(TIdatReadState& state, int32_t length,
                                     TInflateEngine& engine) {
    TStream& stream = *state.Stream;
    const int64_t start = stream.Position();
    const auto putBack = [&stream, start] {
        stream.Seek(start - stream.Position());
        return false;
    };
    uint64_t inflatedSize = 0;
    std::vector<uint8_t> compressed;
    if (!InflatedSizeOfImage(inflatedSize) || inflatedSize > engine.MaxInflatedSize() ||
        !AllocationFits(inflatedSize) ||
        !GatherIdatData(stream, static_cast<uint32_t>(length), compressed)) {
        return putBack();
    }
    // Filled entirely by the engine when it succeeds, so never zeroed first; from the pixel
    // buffers' pool, so a batch reuses one block instead of scattering the heap. Where memory
    // is short the streaming decoder, which needs far less, still has its chance.
    const PixelMemory inflated =
        AllocatePixelMemory(static_cast<size_t>(inflatedSize), BitmapMemory::Unset);
    if (!inflated || !engine.Decompress(compressed.data(), compressed.size(), inflated.get(),
                                        static_cast<size_t>(inflatedSize))) {
        return putBack();
    }
    std::vector<uint8_t>().swap(compressed);
    state.Inflated = inflated.get();
    state.InflatedSize = static_cast<size_t>(inflatedSize);
    DecodeRows(state);
    return true;
}
