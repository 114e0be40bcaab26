#include "app/PngPipeline.h"

#include <endian.h>

#include <cstring>
#include <exception>

#include "filter/FilterAlphaEdges.h"
#include "platform/FileSystem.h"
#include "platform/SafeFileWriter.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "png/TChunk.h"
#include "png/TPNGObject.h"

namespace {

// zlib's levels; anything else is saved at the codec's default.
constexpr int32_t kLowestLevel = 0;
constexpr int32_t kHighestLevel = 9;
constexpr int32_t kDefaultLevel = 7;

// An animated PNG (APNG) announces its frames with an acTL chunk, which the codec keeps as an
// unknown ancillary chunk. Rewriting such a file as a plain picture would throw its frames
// away, so it is left alone like a picture without alpha.
bool IsAnimated(const TPNGObject& image) {
    const TPNGList& chunks = image.ChunkSequence;
    for (uint32_t i = 0; i < chunks.ItemCount(); ++i) {
        const TChunk* chunk = chunks.ItemAt(i);
        if (chunk && TypeIs(chunk->TypeCode, "acTL")) {
            return true;
        }
    }
    return false;
}

// The image's sizes as the PNG gives them and a 32-bit layout: the rows can be walked four
// bytes per pixel beside the PNG's alpha rows.
bool MatchesImage(const TBitmap& bitmap, const TPNGObject& image) {
    return bitmap.PixelFormat() == TPixelFormat::pf32bit &&
           bitmap.Width() == image.WidthInPixels() && bitmap.Height() == image.HeightInPixels();
}

// The fourth byte of every pixel word (bits 24-31) takes the PNG's alpha; rows are matched
// from the top. Whole words are read and written, which the compiler can widen to several
// pixels per step; byte stores four bytes apart it cannot.
void MoveAlphaIntoImage(const TPNGObject& image, TBitmap& bitmap) {
    const auto width = static_cast<size_t>(bitmap.Width());
    const int32_t height = bitmap.Height();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* __restrict alpha = image.AlphaRow(y);
        uint8_t* __restrict pixels = bitmap.ScanLine(y);
        for (size_t x = 0; x < width; ++x) {
            uint32_t word;
            std::memcpy(&word, pixels + 4 * x, 4);
            word = htole32((le32toh(word) & 0x00FFFFFFu) | uint32_t{alpha[x]} << 24);
            std::memcpy(pixels + 4 * x, &word, 4);
        }
    }
}

void MoveAlphaIntoPng(const TBitmap& bitmap, TPNGObject& image) {
    const auto width = static_cast<size_t>(bitmap.Width());
    const int32_t height = bitmap.Height();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* __restrict pixels = bitmap.ScanLine(y);
        uint8_t* __restrict alpha = image.AlphaRow(y);
        for (size_t x = 0; x < width; ++x) {
            uint32_t word;
            std::memcpy(&word, pixels + 4 * x, 4);
            alpha[x] = static_cast<uint8_t>(le32toh(word) >> 24);
        }
    }
}

}  // namespace

void ProcessPNG(const std::string& path, const FilterSettings& settings, int32_t trackLevel,
                bool levelKeep) {
    int32_t level = kDefaultLevel;
    std::unique_ptr<TBitmap> image = LoadPNGFile(path, level);
    if (!image) {
        return;
    }
    // Loading never changes an image object's level, so keeping it means the default.
    if (!levelKeep) {
        level = trackLevel;
    }
    FilterAlphaEdges(*image, settings.Threshold, settings.Average, settings.FillColor);
    SavePNGFile(path, *image, level);
}

std::unique_ptr<TBitmap> LoadPNGFile(const std::string& path, int32_t& level) {
    if (!FileExists(path)) {
        return nullptr;
    }
    try {
        auto png = std::make_unique<TPNGObject>();
        {
            // The file is read whole and closed before decoding; its bytes go once decoded.
            TMemoryStream stream;
            stream.LoadFromFile(path);
            png->ReadFromStream(stream);
        }
        if (!png->AlphaRow(0) || IsAnimated(*png)) {
            return nullptr;
        }
        level = png->DeflateLevel;
        auto image = std::make_unique<TBitmap>();
        image->SetPixelFormat(TPixelFormat::pf32bit);
        image->ReplaceWith(png.get());
        image->SetPixelFormat(TPixelFormat::pf32bit);
        if (!MatchesImage(*image, *png)) {
            return nullptr;
        }
        MoveAlphaIntoImage(*png, *image);
        return image;
    } catch (const std::exception&) {
        // Not a PNG the tool can use, or one it cannot convert: the file is skipped as it is.
        return nullptr;
    }
}

bool SavePNGFile(const std::string& path, TBitmap& image, int32_t level) {
    try {
        if (image.PixelFormat() != TPixelFormat::pf32bit) {
            return true;
        }
        TMemoryStream stream;
        {
            TPNGObject png;
            png.ReplaceWith(&image);
            png.AddAlphaChannel();
            MoveAlphaIntoPng(image, png);
            png.DeflateLevel = static_cast<uint8_t>(
                level >= kLowestLevel && level <= kHighestLevel ? level : kDefaultLevel);
            png.WriteToStream(stream);
        }
        // The whole file is built in memory first; the safe writer then leaves the original
        // byte for byte when any step of replacing it fails.
        ReplaceFileContents(path, stream.Memory(), static_cast<size_t>(stream.Size()));
    } catch (const std::exception&) {
        // Nothing about a single file is ever reported; the batch goes on.
    }
    return true;
}
