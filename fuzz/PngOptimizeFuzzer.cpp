// The optimising encoder on whatever our codec decodes from arbitrary bytes: each picture is
// written at every effort, and each file must decode through our codec again to exactly the
// same red, green, blue and alpha in every pixel, the colours under alpha 0 included. The
// input's ancillary chunks carried into the file must leave those pixels as they are, and the
// input written again from its own scanlines must keep every sample at its own depth. A picture
// of 16-bit samples is also written from its full samples, and must come back with the same
// 16-bit samples, whether the file holds 16 bits or 8 (where 8 hold them all).
#include <cstring>
#include <vector>

#include "core/Exception.h"
#include "fuzz/FuzzSupport.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "png/ChunkCarry.h"
#include "png/PaletteTransparency.h"
#include "png/PngCodecRegistration.h"
#include "png/TPNGObject.h"
#include "png/format/ByteOrder.h"
#include "png/optimize/OptimizePng.h"
#include "png/optimize/RawScanlines.h"
#include "png/optimize/RecompressPng.h"

using fuzzsupport::Check;

namespace {

// Pictures past this many pixels are passed over: effort 4 runs the thorough deflate search,
// and each run must stay quick for the fuzzer to try many inputs.
constexpr uint64_t kLargestPicture = 32 * 32;

struct Picture {
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::vector<uint32_t> Words;
    std::vector<uint64_t> Wide;  // the full samples of a picture of 16-bit samples, else empty
};

// 8-bit samples as the 16-bit ones they stand for (v x 257).
std::vector<uint64_t> Widened(const std::vector<uint32_t>& words) {
    std::vector<uint64_t> wide;
    for (uint32_t word : words) {
        uint64_t w = 0;
        for (unsigned c = 0; c < 4; ++c) {
            w |= uint64_t{word >> (8 * c) & 0xFF} * 257 << (16 * c);
        }
        wide.push_back(w);
    }
    return wide;
}

// The header's size claim, so that large pictures cost no decoding at all.
bool ClaimsSmallPicture(const uint8_t* data, size_t size) {
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) {
        return true;  // the codec refuses such a stream by itself
    }
    const uint64_t pixels =
        uint64_t{ReadBigEndian32(data + 16)} * uint64_t{ReadBigEndian32(data + 20)};
    return pixels <= kLargestPicture;
}

// The alpha of a row: the alpha samples, a palette's tRNS chunk, or opaque.
void ReadAlphaRow(const TPNGObject& png, int32_t y, uint32_t width, uint8_t* alpha) {
    if (const uint8_t* samples = png.AlphaRow(y)) {
        std::memcpy(alpha, samples, width);
    } else if (!ReadPaletteAlphaRow(png, y, alpha)) {
        std::memset(alpha, 255, width);
    }
}

// The picture our codec decodes, as the project's 32-bit words; false when it refuses.
bool Decode(const uint8_t* data, size_t size, Picture& picture) {
    TPNGObject png;
    png.KeepWideSamples = true;
    TMemoryStream in;
    in.Write(data, static_cast<int64_t>(size));
    in.SetPosition(0);
    TBitmap bitmap;
    try {
        png.ReadFromStream(in);
        bitmap.SetPixelFormat(TPixelFormat::pf32bit);
        bitmap.ReplaceWith(&png);
        bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    } catch (const Exception&) {
        return false;
    }
    picture.Width = static_cast<uint32_t>(png.WidthInPixels());
    picture.Height = static_cast<uint32_t>(png.HeightInPixels());
    Check(bitmap.Width() == png.WidthInPixels() && bitmap.Height() == png.HeightInPixels(),
          "the 32-bit image has another size than the PNG");
    picture.Words.resize(uint64_t{picture.Width} * picture.Height);
    std::vector<uint8_t> alpha(picture.Width);
    for (uint32_t y = 0; y < picture.Height; ++y) {
        const auto row = static_cast<int32_t>(y);
        ReadAlphaRow(png, row, picture.Width, alpha.data());
        const uint8_t* pixels = bitmap.ScanLine(row);
        for (uint32_t x = 0; x < picture.Width; ++x) {
            const uint8_t* p = pixels + 4 * x;
            picture.Words[uint64_t{y} * picture.Width + x] =
                uint32_t{alpha[x]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        }
    }
    picture.Wide = std::move(png.WideSamples);
    Check(picture.Wide.empty() || picture.Wide.size() == picture.Words.size(),
          "the full samples have another size than the picture");
    return true;
}

// The full samples written at every effort, and held at 16 bits once.
void CheckWideSamples(const Picture& picture) {
    ImageView<const uint16_t> view{picture.Wide.data(), static_cast<ptrdiff_t>(picture.Width),
                                   static_cast<int32_t>(picture.Width),
                                   static_cast<int32_t>(picture.Height)};
    const OptimizeSettings runs[] = {
        {1, false}, {2, false}, {3, false},
        {4, false}, {1, true},  {.Effort = 1, .KeepRgba = true, .KeepDepth = true}};
    for (const OptimizeSettings& settings : runs) {
        const std::vector<uint8_t> file = OptimizePng(view, settings);
        Picture back;
        Check(Decode(file.data(), file.size(), back), "our codec refuses the optimised file");
        Check(back.Width == picture.Width && back.Height == picture.Height,
              "the optimised file has another size");
        const std::vector<uint64_t> samples = back.Wide.empty() ? Widened(back.Words) : back.Wide;
        Check(samples == picture.Wide, "the optimised file has other 16-bit samples");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TPngCodecRegistration codec;

    Picture picture;
    if (!ClaimsSmallPicture(data, size) || !Decode(data, size, picture) ||
        uint64_t{picture.Width} * picture.Height > kLargestPicture) {
        return 0;
    }
    ImageView<const uint8_t> view;
    view.Top = picture.Words.data();
    view.RowStep = static_cast<ptrdiff_t>(picture.Width);
    view.Width = picture.Width;
    view.Height = picture.Height;
    // Every effort, and the plain RGBA setting once: it changes only the format, which the
    // effort's own trials already cover.
    const OptimizeSettings runs[] = {{1, false}, {2, false}, {3, false}, {4, false}, {1, true}};
    for (const OptimizeSettings& settings : runs) {
        const std::vector<uint8_t> file = OptimizePng(view, settings);
        Picture back;
        Check(Decode(file.data(), file.size(), back), "our codec refuses the optimised file");
        Check(back.Width == picture.Width && back.Height == picture.Height,
              "the optimised file has another size");
        Check(back.Words == picture.Words, "the optimised file has other pixels");
    }
    const ChunkCarryResult carried = CarryChunks(
        OptimizePng(view, runs[0]), CollectSourceChunks(data, size), ChunkStrip::None, false);
    Picture back;
    Check(Decode(carried.File.data(), carried.File.size(), back) && back.Words == picture.Words,
          "the file with the carried chunks has other pixels");
    std::vector<uint8_t> again;
    if (RecompressPng(data, size, 1, again)) {
        RawScanlines before;
        RawScanlines after;
        Check(ReadRawScanlines(data, size, SIZE_MAX, before) &&
                  ReadRawScanlines(again.data(), again.size(), SIZE_MAX, after),
              "the file written again from its scanlines cannot be read so");
        Check(after.ColorType == before.ColorType && after.BitDepth == before.BitDepth &&
                  after.Rows == before.Rows,
              "the file written again from its scanlines has other samples");
    }
    if (!picture.Wide.empty()) {
        CheckWideSamples(picture);
    }
    return 0;
}
