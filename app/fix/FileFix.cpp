#include "app/fix/FileFix.h"

#include <exception>
#include <new>

#include "app/fix/EdgeFix.h"
#include "app/fix/ImageFormats.h"
#include "app/fix/SourceFile.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/SafeFileWriter.h"
#include "platform/SameContent.h"
#include "platform/SystemError.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"

namespace {

void Finish(FileResult& result, FileOutcome outcome, std::string reason) {
    result.Outcome = outcome;
    result.Reason = std::move(reason);
}

// Keeping the loaded level writes at the level the decoded image object carries.
ImageCodecOptions CodecOptionsFor(const FixOptions& options, const DecodedImage& decoded) {
    ImageCodecOptions codec = options.Codec;
    if (options.LevelKeep) {
        codec.PngEncode.Level = decoded.Level;
    }
    return codec;
}

// done is the outcome once the file is written: fixed, or recompressed.
void WriteResult(const std::string& source, const std::string& target, const TMemoryStream& bytes,
                 const FixOptions& options, FileOutcome done, FileResult& result) {
    if (target != source) {
        // A copy elsewhere that already holds these bytes stays as it is, times and all, so a
        // second run into the same output folder changes nothing there.
        if (FileHoldsBytes(target, bytes.Memory(), static_cast<size_t>(bytes.Size()))) {
            Finish(result, FileOutcome::Fixed, {});
            return;
        }
        const std::string folder = ExtractFilePath(target);
        if (int error = ForceDirectories(folder); error != 0) {
            Finish(result, FileOutcome::NotWritten,
                   "cannot create folder " + folder + ": " + SystemErrorText(error));
            return;
        }
    }
    SafeWriteOptions writeOptions;
    writeOptions.DeferFolderFlush = options.DeferFolderFlush;
    const SafeWriteResult written =
        ReplaceFile(target, bytes.Memory(), static_cast<size_t>(bytes.Size()), writeOptions);
    if (!written.Written) {
        Finish(result, FileOutcome::NotWritten, DescribeSafeWrite(written));
        result.BytesAfter = result.BytesBefore;
        return;
    }
    if (options.DeferFolderFlush) {
        result.FolderToFlush = written.Folder;
    }
    Finish(result, done, {});
}

void FixReadableFile(const ImageFormat& format, const std::string& source,
                     const std::string& target, const FixOptions& options, FileResult& result) {
    TMemoryStream bytes;
    if (!ReadSourceFile(source, bytes, result)) {
        return;
    }
    DecodedImage decoded = format.Decode(bytes, options.Codec, result);
    if (!decoded.Image) {
        return;
    }
    result.PixelsChanged = FixEdges(*decoded.Image, options);
    const bool unchanged = options.CountChanges && !options.Force && result.PixelsChanged == 0;
    if (unchanged && !options.Recompress) {
        Finish(result, FileOutcome::Clean, {});
        return;
    }
    TMemoryStream encoded;
    format.Encode(*decoded.Image, CodecOptionsFor(options, decoded), encoded);
    decoded.Image.reset();
    // An unchanged picture is rewritten only for fewer bytes, so a second run changes nothing.
    if (unchanged && static_cast<uint64_t>(encoded.Size()) >= result.BytesBefore) {
        Finish(result, FileOutcome::Clean, {});
        return;
    }
    result.BytesAfter = static_cast<uint64_t>(encoded.Size());
    if (options.DryRun) {
        Finish(result, unchanged ? FileOutcome::Recompressed : FileOutcome::Fixed, {});
        return;
    }
    WriteResult(source, target, encoded, options,
                unchanged ? FileOutcome::Recompressed : FileOutcome::Fixed, result);
}

}  // namespace

FileResult FixFile(const std::string& source, const std::string& target,
                   const FixOptions& options) {
    FileResult result;
    const ImageFormat* format = FindImageFormat(source);
    if (!format) {
        Finish(result, FileOutcome::LeftAsDesigned, "not a " + ImageFormatNames() + " file");
        return result;
    }
    try {
        FixReadableFile(*format, source, target, options, result);
    } catch (const std::bad_alloc&) {
        Finish(result, FileOutcome::NotWritten, "out of memory");
        result.BytesAfter = result.BytesBefore;
    } catch (const std::exception& error) {
        // The encoder refusing the picture it was given, or anything else unforeseen: the
        // file stays as it was.
        Finish(result, FileOutcome::NotWritten, error.what());
        result.BytesAfter = result.BytesBefore;
    }
    return result;
}
