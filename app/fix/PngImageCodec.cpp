#include "app/fix/PngImageCodec.h"

#include <endian.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/Exception.h"
#include "core/ImageView.h"
#include "platform/BitmapView.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "png/PaletteTransparency.h"
#include "png/TChunk.h"
#include "png/TChunkIHDR.h"
#include "png/TChunkPLTE.h"
#include "png/TChunktRNS.h"
#include "png/TPNGObject.h"
#include "png/optimize/OptimizePng.h"
#include "png/optimize/RecompressPng.h"

namespace {

// zlib's levels; the encoder takes no other.
constexpr int32_t kLowestLevel = 0;
constexpr int32_t kHighestLevel = 9;

// An animated PNG (APNG) announces its frames with an acTL chunk, which the codec keeps as an
// unknown ancillary chunk. Rewriting such a file as a plain picture would throw its frames
// away, so it is left alone like a picture without alpha.
bool IsAnimated(const TPNGObject& image) {
    const TPNGList& chunks = image.ChunkSequence;
    for (uint32_t i = 0; i < chunks.ItemCount(); ++i) {
        const TChunk* chunk = chunks.ItemAt(i);
        if (chunk && TypeIs(chunk->TypeCode, kChunkacTL)) {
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
// pixels per step; byte stores four bytes apart it cannot. The rows come from one look-up of
// the image (its pixel grid): asking the bitmap for each row would take the drawing layer's
// process-wide handle table every time, which every worker thread shares.
void MoveAlphaIntoImage(const TPNGObject& image, const ImageView<uint8_t>& grid) {
    const auto width = static_cast<size_t>(grid.Width);
    for (int32_t y = 0; y < grid.Height; ++y) {
        const uint8_t* __restrict alpha = image.AlphaRow(y);
        auto* __restrict pixels = reinterpret_cast<uint8_t*>(grid.Row(y));
        for (size_t x = 0; x < width; ++x) {
            uint32_t word;
            std::memcpy(&word, pixels + 4 * x, 4);
            word = htole32((le32toh(word) & 0x00FFFFFFu) | uint32_t{alpha[x]} << 24);
            std::memcpy(pixels + 4 * x, &word, 4);
        }
    }
}

// The same for a palette image, each pixel taking the alpha its entry has in the tRNS chunk.
void MovePaletteAlphaIntoImage(const TPNGObject& image, const ImageView<uint8_t>& grid) {
    const auto width = static_cast<size_t>(grid.Width);
    std::vector<uint8_t> alpha(width);
    for (int32_t y = 0; y < grid.Height; ++y) {
        ReadPaletteAlphaRow(image, y, alpha.data());
        auto* pixels = reinterpret_cast<uint8_t*>(grid.Row(y));
        for (size_t x = 0; x < width; ++x) {
            pixels[4 * x + 3] = alpha[x];
        }
    }
}

// The palette entries as pixel words, each with its tRNS alpha.
std::vector<uint32_t> PaletteEntries(const TPNGObject& image) {
    std::vector<uint32_t> entries;
    const auto* palette = image.ChunkSequence.FirstOfClass<TChunkPLTE>();
    const auto* transparency = image.ChunkSequence.FirstOfClass<TChunktRNS>();
    if (!palette || !transparency) {
        return entries;
    }
    for (int32_t i = 0; i < palette->EntryCount && i < 256; ++i) {
        const auto index = static_cast<uint8_t>(i);
        entries.push_back(palette->ColorEntry(index) | uint32_t{transparency->AlphaTable[index]}
                                                           << 24);
    }
    return entries;
}

// The palette and each pixel's index, kept so the fixed picture can be a palette file again.
// Nothing is kept (and the picture is written like any other) unless every pixel's word is
// exactly its entry's: an index past the palette, or a colour the drawing changed, would make
// the palette file hold other pixels than the picture.
std::optional<SourcePalette> ReadSourcePalette(const TPNGObject& image,
                                               const ImageView<uint8_t>& grid) {
    SourcePalette palette;
    palette.Entries = PaletteEntries(image);
    const auto width = static_cast<size_t>(grid.Width);
    palette.Indexes.resize(width * static_cast<size_t>(grid.Height));
    for (int32_t y = 0; y < grid.Height; ++y) {
        uint8_t* indexes = palette.Indexes.data() + static_cast<size_t>(y) * width;
        ReadPaletteIndexRow(image, y, indexes);
        const uint32_t* words = grid.Row(y);
        for (size_t x = 0; x < width; ++x) {
            if (indexes[x] >= palette.Entries.size() ||
                le32toh(words[x]) != palette.Entries[indexes[x]]) {
                return std::nullopt;
            }
        }
    }
    return palette;
}

// The optimiser reads pixel words; on this little-endian platform the 32-bit image's bytes
// blue, green, red, alpha are exactly those words.
static_assert(std::endian::native == std::endian::little);

void EncodeOptimized(TBitmap& image, const PngEncodeOptions& options, const SourcePalette* palette,
                     TMemoryStream& out) {
    OptimizeSettings settings{.Effort = options.Optimize,
                              .KeepRgba = options.KeepRgba,
                              .ColourTypes = options.ColourTypes};
    GivenPalette given;
    if (palette && WritesPaletteFiles(options)) {
        given.Entries = &palette->Entries;
        given.Indexes = palette->Indexes.data();
        settings.Palette = &given;
    }
    // Rows may be stored bottom-up: the view steps from the top row to the next either way.
    const std::vector<uint8_t> file = OptimizePng(ViewOfBitmap(image), settings);
    out.Write(file.data(), static_cast<int64_t>(file.size()));
}

void MoveAlphaIntoPng(const ImageView<uint8_t>& grid, TPNGObject& image) {
    const auto width = static_cast<size_t>(grid.Width);
    for (int32_t y = 0; y < grid.Height; ++y) {
        const auto* __restrict pixels = reinterpret_cast<const uint8_t*>(grid.Row(y));
        uint8_t* __restrict alpha = image.AlphaRow(y);
        for (size_t x = 0; x < width; ++x) {
            uint32_t word;
            std::memcpy(&word, pixels + 4 * x, 4);
            alpha[x] = static_cast<uint8_t>(le32toh(word) >> 24);
        }
    }
}

// The colour type of a picture without alpha, for the reason given when it is left alone.
std::string KindWithoutAlpha(const TPNGObject& image) {
    const TChunkIHDR* header = image.HeaderChunk();
    switch (header ? header->HeaderFields.ColorType : 0xFF) {
        case 0:
            return "grey";
        case 2:
            return "RGB";
        case 3:
            return "palette";
        default:
            return "colour type " + std::to_string(header ? header->HeaderFields.ColorType : 0);
    }
}

void LeaveAsDesigned(FileResult& result, std::string reason) {
    result.Outcome = FileOutcome::LeftAsDesigned;
    result.Reason = std::move(reason);
}

// The first step of loading: the codec reads the file's bytes; a picture that cannot be
// fixed is left with the reason why.
std::unique_ptr<TPNGObject> ReadPngObject(TMemoryStream& bytes, const PngDecodeOptions& options,
                                          FileResult& result) {
    auto png = std::make_unique<TPNGObject>();
    png->InflateEngine = options.Inflate;
    png->KeepWideSamples = options.SixteenBits;
    try {
        bytes.SetPosition(0);
        png->ReadFromStream(bytes);
        bytes.Clear();  // decoded: the file's bytes need not live beside the 32-bit image
    } catch (const Exception& error) {
        result.Outcome = FileOutcome::Damaged;
        result.Reason = error.Message();
        return nullptr;
    }
    if (!png->AlphaRow(0) && !(options.PaletteAlpha && HasPaletteAlpha(*png))) {
        LeaveAsDesigned(result, "PNG without an alpha channel (" + KindWithoutAlpha(*png) + ")");
        return nullptr;
    }
    if (IsAnimated(*png)) {
        LeaveAsDesigned(result, "animated PNG (its frames would be lost)");
        return nullptr;
    }
    return png;
}

// The PNG's colours in a 32-bit image, and its alpha in the fourth byte of every word.
std::unique_ptr<TBitmap> ConvertToImage(TPNGObject& png) {
    auto image = std::make_unique<TBitmap>();
    // The format is set twice on purpose. Before the copy it only marks the empty bitmap as a
    // 32-bit one. The copy then hands it a bitmap made for the screen, whose layout is the
    // screen's choice rather than ours (32 bits on this platform, which nothing in the copy
    // promises); the second call is what guarantees the four bytes per pixel the alpha is
    // moved into, converting with the colours unchanged, and costs nothing when the copy
    // already gave 32 bits.
    image->SetPixelFormat(TPixelFormat::pf32bit);
    image->ReplaceWith(&png);
    image->SetPixelFormat(TPixelFormat::pf32bit);
    if (!MatchesImage(*image, png)) {
        return nullptr;
    }
    const ImageView<uint8_t> grid = ViewOfBitmap(*image);
    if (png.AlphaRow(0)) {
        MoveAlphaIntoImage(png, grid);
    } else {
        MovePaletteAlphaIntoImage(png, grid);
    }
    return image;
}

// True when every sample of every visible pixel is 257 times a byte, so 8 bits hold them.
bool VisibleSamplesFitEightBits(const WideImage& image) {
    constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFu;
    for (uint64_t word : image.Words) {
        if ((word >> 48) != 0 && ((word ^ (word >> 8)) & kLowBytes) != 0) {
            return false;
        }
    }
    return true;
}

// Colours under alpha 0 are the fix's own, and an average of samples 8 bits hold need not be
// one; to the nearest that 8 bits hold, they leave a source that 8 bits held whole still one
// that 8 bits hold.
void RoundHiddenColoursToEightBits(WideImage& image) {
    for (uint64_t& word : image.Words) {
        if ((word >> 48) != 0) {
            continue;
        }
        uint64_t rounded = 0;
        for (unsigned shift = 0; shift < 48; shift += 16) {
            const uint64_t sample = word >> shift & 0xFFFF;
            rounded |= (sample * 255 + 32767) / 65535 * 257 << shift;
        }
        word = rounded;
    }
}

}  // namespace

DecodedImage DecodePngImage(TMemoryStream& bytes, const PngDecodeOptions& options,
                            FileResult& result) {
    DecodedImage decoded;
    // Before the codec reads the bytes, which it then releases.
    SourceChunks chunks;
    if (options.KeepChunks) {
        chunks = CollectSourceChunks(bytes.Memory(), static_cast<size_t>(bytes.Size()));
    }
    std::vector<uint8_t> source;
    if (options.KeepSourceFile) {
        source.assign(bytes.Memory(), bytes.Memory() + bytes.Size());
    }
    std::unique_ptr<TPNGObject> png = ReadPngObject(bytes, options, result);
    if (!png) {
        return decoded;
    }
    decoded.Chunks = std::move(chunks);
    decoded.SourceFile = std::move(source);
    decoded.Level = png->DeflateLevel;
    const TChunkIHDR* header = png->HeaderChunk();
    result.Scaled16 = !options.SixteenBits && header && header->HeaderFields.BitDepth == kDepth16;
    if (!png->WideSamples.empty()) {
        decoded.Wide.Width = png->WidthInPixels();
        decoded.Wide.Height = png->HeightInPixels();
        decoded.Wide.Words = std::move(png->WideSamples);
        return decoded;
    }
    decoded.Image = ConvertToImage(*png);
    if (!decoded.Image) {
        result.Outcome = FileOutcome::Damaged;
        result.Reason = "the picture could not be converted to 32 bits per pixel";
        return decoded;
    }
    if (!png->AlphaRow(0)) {
        decoded.Palette = ReadSourcePalette(*png, ViewOfBitmap(*decoded.Image));
    }
    return decoded;
}

void EncodePngImage(DecodedImage& decoded, const PngEncodeOptions& options, TMemoryStream& out) {
    if (!decoded.HoldsWide()) {
        EncodePngImage(*decoded.Image, options, out, decoded.Palette ? &*decoded.Palette : nullptr);
        return;
    }
    if (options.Optimize != 0 && VisibleSamplesFitEightBits(decoded.Wide)) {
        RoundHiddenColoursToEightBits(decoded.Wide);
    }
    // Plain RGBA at 16 bits is the optimiser's quickest effort held to RGBA.
    const OptimizeSettings settings =
        options.Optimize != 0
            ? OptimizeSettings{.Effort = options.Optimize,
                               .KeepRgba = options.KeepRgba,
                               .ColourTypes = options.ColourTypes}
            : OptimizeSettings{
                  .Effort = kLowestOptimizeEffort, .KeepRgba = true, .KeepDepth = true};
    const std::vector<uint8_t> file = OptimizePng(decoded.Wide.View(), settings);
    out.Write(file.data(), static_cast<int64_t>(file.size()));
}

bool WritesPaletteFiles(const PngEncodeOptions& options) {
    return options.Optimize != 0 && !options.KeepRgba;
}

void EncodePngImage(TBitmap& image, const PngEncodeOptions& options, TMemoryStream& out,
                    const SourcePalette* palette) {
    if (image.PixelFormat() != TPixelFormat::pf32bit) {
        throw EInvalidGraphic("not a 32-bit image");
    }
    if (options.Optimize != 0) {
        EncodeOptimized(image, options, palette, out);
        return;
    }
    TPNGObject png;
    png.ReplaceWith(&image);
    png.AddAlphaChannel();
    MoveAlphaIntoPng(ViewOfBitmap(image), png);
    // Outside zlib's levels the fresh object's own level stays.
    if (options.Level >= kLowestLevel && options.Level <= kHighestLevel) {
        png.DeflateLevel = static_cast<uint8_t>(options.Level);
    }
    png.DeflateEngine = options.Deflate;
    png.WriteToStream(out);
}

namespace {

// A profile kept in the new file must describe its kind of colour.
OptimizeColourTypes ColourTypesFor(const DecodedImage& decoded, const PngEncodeOptions& options) {
    switch (KeptProfileSpace(decoded.Chunks, options.Strip)) {
        case ProfileSpace::Rgb:
            return OptimizeColourTypes::ColourOnly;
        case ProfileSpace::Grey:
            return OptimizeColourTypes::GreyOnly;
        case ProfileSpace::Unknown:
            break;
    }
    return options.ColourTypes;
}

// The written file is given up once the chunks are carried into a new one, so that no more than
// two copies of the file are held at once.
void WriteCarried(std::vector<uint8_t> file, DecodedImage& decoded, const PngEncodeOptions& options,
                  bool samePixels, TMemoryStream& out) {
    ChunkCarryResult carried = CarryChunks(file, decoded.Chunks, options.Strip, samePixels);
    std::vector<uint8_t>().swap(file);
    decoded.ChunksDropped = std::move(carried.Dropped);
    out.Write(carried.File.data(), static_cast<int64_t>(carried.File.size()));
}

}  // namespace

void EncodePngWithChunks(DecodedImage& decoded, const PngEncodeOptions& options,
                         TMemoryStream& out) {
    if (decoded.SamePixels && !decoded.SourceFile.empty()) {
        std::vector<uint8_t> file;
        const int effort = std::max(options.Optimize, kLowestOptimizeEffort);
        if (RecompressPng(decoded.SourceFile.data(), decoded.SourceFile.size(), effort, file)) {
            WriteCarried(std::move(file), decoded, options, true, out);
            return;
        }
    }
    if (decoded.Chunks.Chunks.empty() && decoded.Chunks.Unreadable.empty()) {
        EncodePngImage(decoded, options, out);
        return;
    }
    PngEncodeOptions encode = options;
    encode.ColourTypes = ColourTypesFor(decoded, options);
    std::vector<uint8_t> file;
    {
        TMemoryStream written;
        EncodePngImage(decoded, encode, written);
        file.assign(written.Memory(), written.Memory() + written.Size());
    }
    WriteCarried(std::move(file), decoded, options, false, out);
}
