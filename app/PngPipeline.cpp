#include "app/PngPipeline.h"

#include <exception>

#include "app/fix/FileFix.h"
#include "app/fix/PngImageCodec.h"
#include "app/fix/SourceFile.h"
#include "durable/SafeFileWriter.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"

void ProcessPNG(const std::string& path, const FilterSettings& settings, int32_t trackLevel,
                bool levelKeep) {
    FixOptions options;
    options.Filter = settings;
    options.Codec.PngEncode.Level = trackLevel;
    options.LevelKeep = levelKeep;
    FixFile(path, path, options);
}

std::unique_ptr<TBitmap> LoadPNGFile(const std::string& path, int32_t& level) {
    try {
        // The file is read whole and closed before decoding.
        TMemoryStream bytes;
        FileResult ignored;
        if (!ReadSourceFile(path, bytes, ignored)) {
            return nullptr;
        }
        DecodedImage decoded = DecodePngImage(bytes, PngDecodeOptions{}, ignored);
        if (decoded.Image) {
            level = decoded.Level;
        }
        return std::move(decoded.Image);
    } catch (const std::exception&) {
        // Too large to convert: the file is skipped as it is.
        return nullptr;
    }
}

bool SavePNGFile(const std::string& path, TBitmap& image, int32_t level) {
    try {
        TMemoryStream stream;
        PngEncodeOptions options;
        options.Level = level;
        EncodePngImage(image, options, stream);
        // The whole file is built in memory first; the safe writer then leaves the original
        // byte for byte when any step of replacing it fails.
        ReplaceFileContents(path, stream.Memory(), static_cast<size_t>(stream.Size()));
    } catch (const std::exception&) {
        // Nothing about a single file is ever reported; the batch goes on.
    }
    return true;
}
