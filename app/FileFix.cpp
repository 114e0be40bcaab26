/*
 * Carries one picture from its source to its target: the extension picks a codec, the bytes are
 * read whole, decoded, edge-filtered and encoded again in memory, and only then does the safe
 * writer touch the disk. One FileResult passes by reference through the helpers and collects
 * outcome, reason and sizes on the way. Exceptions that the helpers let through rise to FixFile,
 * which turns them into a result.
 */
#include "app/FileFix.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <new>

#include "app/BitmapPipeline.h"
#include "app/EdgeFix.h"
#include "app/PngPipeline.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/SafeFileWriter.h"
#include "platform/SystemError.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "platform/TextUtils.h"

namespace {

enum class ImageKind { None, Png, Bitmap };

// The name alone decides, not the content: "A.PNG" counts as PNG because the extension is
// lower-cased first, and a bitmap named ".png" goes to the PNG decoder.
ImageKind KindOf(const std::string& path) {
    const std::string extension = LowerCaseAscii(ExtractFileExt(path));
    if (extension == ".png") {
        return ImageKind::Png;
    }
    return extension == ".bmp" ? ImageKind::Bitmap : ImageKind::None;
}

// Sets only outcome and reason. The byte counts stay as they are, so a caller that fails after
// encoding must reset BytesAfter itself.
void Finish(FileResult& result, FileOutcome outcome, std::string reason) {
    result.Outcome = outcome;
    result.Reason = std::move(reason);
}

// Only regular files are opened: a FIFO named like a picture would hang the read.
bool ReadSource(const std::string& path, TMemoryStream& bytes, FileResult& result) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        Finish(result, FileOutcome::NotWritten, "cannot read: " + SystemErrorText(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        Finish(result, FileOutcome::LeftAsDesigned, "not a regular file");
        return false;
    }
    // Only stream errors are handled here; running out of memory passes on to FixFile. A zero
    // error code means there is no system text to show, so the exception's own message is used.
    try {
        bytes.LoadFromFile(path);
    } catch (const EStreamError& error) {
        Finish(result, FileOutcome::NotWritten,
               "cannot read: " +
                   (error.Error() != 0 ? SystemErrorText(error.Error()) : error.Message()));
        return false;
    }
    // Both sizes start equal, so a file that is later passed over reports no change in size.
    result.BytesBefore = result.BytesAfter = static_cast<uint64_t>(bytes.Size());
    return true;
}

std::unique_ptr<TBitmap> Decode(ImageKind kind, TMemoryStream& bytes, int32_t& level,
                                TInflateEngine* engine, FileResult& result) {
    if (kind == ImageKind::Png) {
        return DecodePngImage(bytes, level, result, engine);
    }
    return DecodeBitmapImage(bytes, result);
}

void Encode(ImageKind kind, TBitmap& image, int32_t level, TDeflateEngine* engine,
            TMemoryStream& out) {
    if (kind == ImageKind::Png) {
        EncodePngImage(image, level, out, engine);
    } else {
        EncodeBitmapImage(image, out);
    }
}

void WriteResult(const std::string& source, const TMemoryStream& bytes, const FixOptions& options,
                 FileResult& result) {
    const std::string& target = options.OutputPath.empty() ? source : options.OutputPath;
    if (!options.OutputPath.empty()) {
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
        // BytesAfter already held the encoded size, but the old contents are still what counts:
        // with 1000 bytes read and 900 encoded, a failed write reports 1000 for both.
        result.BytesAfter = result.BytesBefore;
        return;
    }
    // Set only after a successful write; the caller then owes this folder a flush.
    if (options.DeferFolderFlush) {
        result.FolderToFlush = written.Folder;
    }
    Finish(result, FileOutcome::Fixed, {});
}

void FixReadableFile(ImageKind kind, const std::string& path, const FixOptions& options,
                     FileResult& result) {
    TMemoryStream bytes;
    if (!ReadSource(path, bytes, result)) {
        return;
    }
    int32_t loadedLevel = 7;
    // Only the PNG decoder receives loadedLevel; a bitmap leaves it at its initial value, and the
    // bitmap encoder takes no level.
    std::unique_ptr<TBitmap> image = Decode(kind, bytes, loadedLevel, options.Inflate, result);
    // Returns without calling Finish, so a decoder that gives no image must already have put the
    // outcome into result.
    if (!image) {
        return;
    }
    result.PixelsChanged = FixEdges(*image, options);
    // A zero count proves a clean file only when changes were counted, so with CountChanges off
    // the file is rewritten even if Force is off too.
    if (options.CountChanges && !options.Force && result.PixelsChanged == 0) {
        Finish(result, FileOutcome::Clean, {});
        return;
    }
    TMemoryStream encoded;
    Encode(kind, *image, options.LevelKeep ? loadedLevel : options.Level, options.Deflate, encoded);
    // The pixels are no longer needed once encoded; freeing them here keeps the picture from
    // occupying memory during the write.
    image.reset();
    result.BytesAfter = static_cast<uint64_t>(encoded.Size());
    // Stops before WriteResult, so a dry run creates no output folder either, yet reports Fixed
    // with the size the file would have.
    if (options.DryRun) {
        Finish(result, FileOutcome::Fixed, {});
        return;
    }
    WriteResult(path, encoded, options, result);
}

}  // namespace

FileResult FixFile(const std::string& path, const FixOptions& options) {
    FileResult result;
    const ImageKind kind = KindOf(path);
    if (kind == ImageKind::None) {
        Finish(result, FileOutcome::LeftAsDesigned, "not a PNG or BMP file");
        return result;
    }
    try {
        // bad_alloc derives from std::exception, so its handler must stay first to give the plain
        // "out of memory" reason.
        FixReadableFile(kind, path, options, result);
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
