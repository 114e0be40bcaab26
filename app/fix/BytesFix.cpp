#include "app/fix/BytesFix.h"

#include "app/fix/EdgeFix.h"
#include "app/fix/FreedMemoryRelease.h"
#include "platform/MemoryRelease.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"

namespace {

void Finish(FileResult& result, FileOutcome outcome) {
    result.Outcome = outcome;
    result.Reason.clear();
}

// Keeping the loaded level writes at the level the decoded image object carries.
ImageCodecOptions CodecOptionsFor(const FixOptions& options, const DecodedImage& decoded) {
    ImageCodecOptions codec = options.Codec;
    if (options.LevelKeep) {
        codec.PngEncode.Level = decoded.Level;
    }
    return codec;
}

// The blocks the pool keeps for the next file's decoding (the image object's planes, as large
// as the image), the freed pages of the file's bytes and of the edge filter's working memory
// would only sit beside the copy that counts changes and the optimiser's buffers, which fit
// none of them (FreedMemoryRelease.h). A later file makes them again for a small part of its
// time. Without the optimiser the encoder's image object takes the pooled planes again.
void GiveFreedMemoryBack(const DecodedImage& decoded, const FixOptions& options) {
    const uint64_t width = decoded.Image ? static_cast<uint64_t>(decoded.Image->Width())
                                         : static_cast<uint64_t>(decoded.Wide.Width);
    const uint64_t height = decoded.Image ? static_cast<uint64_t>(decoded.Image->Height())
                                          : static_cast<uint64_t>(decoded.Wide.Height);
    if (GivesFreedMemoryBack(width, height, options)) {
        ReleaseFreeMemory();
    }
}

}  // namespace

void FixBytes(const ImageFormat& format, TMemoryStream& bytes, const FixOptions& options,
              TMemoryStream& out, FileResult& result) {
    DecodedImage decoded = format.Decode(bytes, options.Codec, result);
    if (!decoded.HoldsImage()) {
        return;
    }
    GiveFreedMemoryBack(decoded, options);
    result.PixelsChanged = FixEdges(decoded, options);
    GiveFreedMemoryBack(decoded, options);
    const bool unchanged = options.CountChanges && !options.Force && result.PixelsChanged == 0;
    if (unchanged && !options.Recompress) {
        Finish(result, FileOutcome::Clean);
        return;
    }
    decoded.SamePixels = unchanged;
    format.Encode(decoded, CodecOptionsFor(options, decoded), out);
    decoded.ReleasePixels();
    // An unchanged picture is rewritten only for fewer bytes, so a second run changes nothing.
    if (unchanged && static_cast<uint64_t>(out.Size()) >= result.BytesBefore) {
        out.Clear();
        Finish(result, FileOutcome::Clean);
        return;
    }
    result.BytesAfter = static_cast<uint64_t>(out.Size());
    result.ChunksDropped = std::move(decoded.ChunksDropped);
    Finish(result, unchanged ? FileOutcome::Recompressed : FileOutcome::Fixed);
}
