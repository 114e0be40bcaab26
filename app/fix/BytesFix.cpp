#include "app/fix/BytesFix.h"

#include "app/fix/EdgeFix.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"

namespace {

void Finish(FileResult& result, FileOutcome outcome) {
    result.Outcome = outcome;
    result.Reason.clear();
}

}  // namespace

FileResult FixBytes(const ImageFormat& format, TMemoryStream& bytes, const FixOptions& options,
                    TMemoryStream& out) {
    FileResult result;
    result.BytesBefore = static_cast<uint64_t>(bytes.Size());
    result.BytesAfter = result.BytesBefore;
    DecodedImage decoded = format.Decode(bytes, options.Codec, result);
    if (!decoded.Image) {
        return result;
    }
    result.PixelsChanged = FixEdges(decoded, options);
    const bool unchanged = options.CountChanges && !options.Force && result.PixelsChanged == 0;
    if (unchanged && !options.Recompress) {
        Finish(result, FileOutcome::Clean);
        return result;
    }
    ImageCodecOptions codec = options.Codec;
    if (options.LevelKeep) {
        codec.PngEncode.Level = decoded.Level;
    }
    format.Encode(decoded, codec, out);
    decoded.Image.reset();
    if (unchanged && static_cast<uint64_t>(out.Size()) >= result.BytesBefore) {
        out.Clear();
        Finish(result, FileOutcome::Clean);
        return result;
    }
    result.BytesAfter = static_cast<uint64_t>(out.Size());
    Finish(result, unchanged ? FileOutcome::Recompressed : FileOutcome::Fixed);
    return result;
}
