#include "app/BitmapPipeline.h"

#include <exception>

#include "app/fix/BmpImageCodec.h"
#include "app/fix/FileFix.h"
#include "app/fix/SourceFile.h"
#include "durable/SafeFileWriter.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"

void ProcessBitmap(const std::string& path, const FilterSettings& settings) {
    FixOptions options;
    options.Filter = settings;
    FixFile(path, path, options);
}

std::unique_ptr<TBitmap> LoadBitmapFile(const std::string& path) {
    try {
        TMemoryStream bytes;
        FileResult ignored;
        if (!ReadSourceFile(path, bytes, ignored)) {
            return nullptr;
        }
        return DecodeBmpImage(bytes, ignored).Image;
    } catch (const std::exception&) {
        // Too large to hold: the file is skipped.
        return nullptr;
    }
}

bool SaveBitmapFile(const std::string& path, TBitmap& image) {
    try {
        TMemoryStream stream;
        EncodeBmpImage(image, stream);
        // The safe writer leaves the original byte for byte when any step fails.
        ReplaceFileContents(path, stream.Memory(), static_cast<size_t>(stream.Size()));
    } catch (const std::exception&) {
        // Nothing about a single file is ever reported; the batch goes on.
    }
    return true;
}
