// RGBA pixels in the caller's memory, fixed by way of the engine's 32-bit image: the pixels are
// copied in as pixel words, fixed, and the colours copied back. Alpha comes back too, since the
// threshold may clear it.
#include <cstring>

#include "app/fix/DecodedImage.h"
#include "app/fix/EdgeFix.h"
#include "app/fix/MemoryGate.h"
#include "core/CheckedSize.h"
#include "core/ImageView.h"
#include "lib/ApiErrors.h"
#include "lib/ApiOptions.h"
#include "platform/BitmapView.h"
#include "platform/TBitmap.h"

namespace {

// Keeps both sides within int32_t for the casts below, and the largest product, 65535 x 65535 x 8
// bytes, far inside 64 bits.
constexpr uint32_t kLargestSide = 65535;

// Runs before any pixel is read or copied. It returns a plain QXA_OK on success; the fix that
// follows clears the thread's message through Succeed.
int CheckSizes(const void* pixels, uint32_t width, uint32_t height, size_t stride,
               uint64_t bytesPerPixel, const qxa_options& options) {
    if (!pixels) {
        return Fail(QXA_ERR_ARGUMENT, "the pixels are a null pointer");
    }
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) {
        return Fail(QXA_ERR_ARGUMENT, "width and height must be 1 to 65535");
    }
    uint64_t rowBytes = 0;
    // For a width of 100 at 8 bytes per pixel a row takes 800 bytes: a stride of 800 passes and
    // 799 is refused.
    if (!CheckedMul(width, bytesPerPixel, rowBytes) || stride < rowBytes) {
        return Fail(QXA_ERR_ARGUMENT, "the stride is smaller than a row of pixels");
    }
    // The engine's copy of the pixels as words, and what the filter states it works in.
    uint64_t words = 0;
    uint64_t work = 0;
    // The engine's word is as wide as the caller's pixel, 4 or 8 bytes, so bytesPerPixel sizes the
    // copy as well: 1000 x 1000 pixels of 8 bits need 4,000,000 bytes before the filter's own
    // memory is added. Padding between rows is not copied and not counted.
    if (!CheckedMul(uint64_t{width} * height, bytesPerPixel, words) ||
        !CheckedAdd(
            words, EdgeFixMemory(width, height, EngineOptions(options), bytesPerPixel == 8 ? 2 : 1),
            work) ||
        work > MemoryLimit(options)) {
        return Fail(QXA_ERR_TOO_LARGE,
                    NeedsMoreMemoryReason(work, MemoryLimit(options), MemoryLimitName(options)));
    }
    return QXA_OK;
}

// Packs R, G, B, A bytes into a word with alpha on top: 11 22 33 44 in hex becomes 0x44112233.
// Shifting values makes the result independent of the machine's byte order, and widening first
// keeps an alpha of 128 or more from overflowing a signed int.
uint32_t Word8(const uint8_t* p) {
    return uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// The inverse of Word8; each cast keeps just the low 8 bits, so no masks are needed.
void Store8(uint32_t word, uint8_t* p) {
    p[0] = static_cast<uint8_t>(word >> 16);
    p[1] = static_cast<uint8_t>(word >> 8);
    p[2] = static_cast<uint8_t>(word);
    p[3] = static_cast<uint8_t>(word >> 24);
}

// ViewOfBitmap reads the rows as 32-bit words without checking the format, so pf32bit must be set
// here.
std::unique_ptr<TBitmap> WordImage(uint32_t width, uint32_t height) {
    auto image = std::make_unique<TBitmap>();
    image->SetPixelFormat(TPixelFormat::pf32bit);
    image->SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    return image;
}

// The wide image holds its rows back to back, so one word pointer runs through all of them while
// the caller's rows are found by stride. Compose takes blue first, hence the order p[2], p[1],
// p[0].
int FixRgba16(uint16_t* rgba, uint32_t width, uint32_t height, size_t stride,
              const qxa_options& options) {
    using Traits = SampleTraits<uint16_t>;
    DecodedImage decoded;
    decoded.Wide.Width = static_cast<int32_t>(width);
    decoded.Wide.Height = static_cast<int32_t>(height);
    decoded.Wide.Words.resize(size_t{width} * height);
    // Row offsets on a uint16_t pointer count samples, not bytes: a stride of 808 bytes is 404
    // samples, of which a width of 100 uses 400 and the last 4 stay untouched.
    const size_t rowSamples = stride / 2;
    uint64_t* word = decoded.Wide.Words.data();
    for (uint32_t y = 0; y < height; ++y) {
        const uint16_t* row = rgba + y * rowSamples;
        for (uint32_t x = 0; x < width; ++x, ++word) {
            const uint16_t* p = row + 4 * x;
            *word = Traits::Compose(p[2], p[1], p[0], p[3]);
        }
    }
    // Nothing has been written to rgba yet, so an exception thrown up to here leaves the caller's
    // pixels as they were.
    FixEdges(decoded, EngineOptions(options));
    // Fetched again, so the copy back does not depend on the vector having kept its storage during
    // the fix.
    word = decoded.Wide.Words.data();
    for (uint32_t y = 0; y < height; ++y) {
        uint16_t* row = rgba + y * rowSamples;
        for (uint32_t x = 0; x < width; ++x, ++word) {
            uint16_t* p = row + 4 * x;
            p[0] = RedOf(*word);
            p[1] = GreenOf(*word);
            p[2] = BlueOf(*word);
            p[3] = AlphaOf(*word);
        }
    }
    return Succeed();
}

int FixRgba8(uint8_t* rgba, uint32_t width, uint32_t height, size_t stride,
             const qxa_options& options) {
    std::unique_ptr<TBitmap> image = WordImage(width, height);
    // The same view serves both loops, so the second relies on FixEdges changing the bitmap's
    // pixels in place and not giving it new storage.
    const ImageView<uint8_t> view = ViewOfBitmap(*image);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rgba + y * stride;
        uint32_t* words = view.Row(static_cast<int32_t>(y));
        for (uint32_t x = 0; x < width; ++x) {
            words[x] = Word8(row + 4 * x);
        }
    }
    FixEdges(*image, EngineOptions(options));
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = rgba + y * stride;
        const uint32_t* words = view.Row(static_cast<int32_t>(y));
        for (uint32_t x = 0; x < width; ++x) {
            Store8(words[x], row + 4 * x);
        }
    }
    return Succeed();
}

}  // namespace

extern "C" QXA_API int qxa_fix_rgba8(uint8_t* rgba, uint32_t width, uint32_t height, size_t stride,
                                     const qxa_options* given) {
    return Guarded([&] {
        qxa_options options;
        std::string message;
        // Options come first because CheckSizes needs their memory limit; when both are wrong, the
        // options error is the one reported.
        if (!ReadOptions(given, options, message)) {
            return Fail(QXA_ERR_OPTIONS, message);
        }
        if (int code = CheckSizes(rgba, width, height, stride, 4, options); code != QXA_OK) {
            return code;
        }
        return FixRgba8(rgba, width, height, stride, options);
    });
}

extern "C" QXA_API int qxa_fix_rgba16(uint16_t* rgba, uint32_t width, uint32_t height,
                                      size_t stride, const qxa_options* given) {
    return Guarded([&] {
        qxa_options options;
        std::string message;
        if (!ReadOptions(given, options, message)) {
            return Fail(QXA_ERR_OPTIONS, message);
        }
        if (int code = CheckSizes(rgba, width, height, stride, 8, options); code != QXA_OK) {
            return code;
        }
        // A width of 1 with a stride of 9 passes CheckSizes, but FixRgba16 would halve it to 4
        // samples and drift one byte further off with each row.
        if (stride % 2 != 0) {
            return Fail(QXA_ERR_ARGUMENT, "the stride of 16-bit pixels must be even");
        }
        return FixRgba16(rgba, width, height, stride, options);
    });
}
