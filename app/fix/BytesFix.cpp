#include "app/fix/BytesFix.h"

#include "app/fix/EdgeFix.h"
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

}  // namespace

void FixBytes(const ImageFormat& format, TMemoryStream& bytes, const FixOptions& options,
              TMemoryStream& out, FileResult& result) {
    DecodedImage decoded = format.Decode(bytes, options.Codec, result);
    if (!decoded.HoldsImage()) {
        return;
    }
    result.PixelsChanged = FixEdges(decoded, options);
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
