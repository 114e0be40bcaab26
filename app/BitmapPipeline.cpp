#include "app/BitmapPipeline.h"

#include <exception>

#include "filter/FilterAlphaEdges.h"
#include "platform/FileSystem.h"
#include "platform/SafeFileWriter.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"

namespace {

// Many programs write opaque 32-bit pictures with the fourth byte left 0. Taken as alpha, that
// would make every pixel transparent and the fill colour would paint over the whole picture,
// so an image without a single non-zero fourth byte is not treated as having alpha at all.
// The sizes are read once: each asks the drawing layer's handle table, which is shared by
// every worker thread.
bool CarriesAlpha(const TBitmap& image) {
    const int32_t height = image.Height();
    const auto width = static_cast<size_t>(image.Width());
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = image.ScanLine(y);
        for (size_t x = 0; x < width; ++x) {
            if (row[4 * x + 3] != 0) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void ProcessBitmap(const std::string& path, const FilterSettings& settings) {
    std::unique_ptr<TBitmap> image = LoadBitmapFile(path);
    if (!image) {
        return;
    }
    FilterAlphaEdges(*image, settings.Threshold, settings.Average, settings.FillColor);
    SaveBitmapFile(path, *image);
}

std::unique_ptr<TBitmap> LoadBitmapFile(const std::string& path) {
    if (!FileExists(path)) {
        return nullptr;
    }
    try {
        TMemoryStream stream;
        stream.LoadFromFile(path);
        auto image = std::make_unique<TBitmap>();
        image->ReadFromStream(stream);
        if (image->PixelFormat() != TPixelFormat::pf32bit || !CarriesAlpha(*image)) {
            return nullptr;
        }
        return image;
    } catch (const std::exception&) {
        // Unreadable or not a usable BMP file: the file is skipped.
        return nullptr;
    }
}

bool SaveBitmapFile(const std::string& path, TBitmap& image) {
    try {
        TMemoryStream stream;
        image.WriteToStream(stream);
        // The safe writer leaves the original byte for byte when any step fails.
        ReplaceFileContents(path, stream.Memory(), static_cast<size_t>(stream.Size()));
    } catch (const std::exception&) {
        // Nothing about a single file is ever reported; the batch goes on.
    }
    return true;
}
