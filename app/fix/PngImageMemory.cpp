#include "app/fix/PngImageMemory.h"

#include <algorithm>

#include "png/PngMemory.h"
#include "png/optimize/OptimizeMemory.h"

ImageMemory PngImageMemory(const uint8_t* head, size_t headSize, uint64_t fileSize,
                           const ImageCodecOptions& options) {
    ImageMemory memory;
    PngHeaderClaim claim;
    if (!ReadPngHeaderClaim(head, headSize, fileSize, claim)) {
        return memory;
    }
    memory.Width = claim.Width;
    memory.Height = claim.Height;
    // A source of 16-bit samples read at full precision is fixed and written at 16 bits.
    memory.SampleBytes = options.PngDecode.SixteenBits && claim.BitDepth == kDepth16 ? 2 : 1;
    const PngDecodeMemory decoding = PngDecodeMemoryFor(claim, fileSize, options.PngDecode.Inflate);
    // The image object's copy for the screen is the fix's 32-bit image itself (PngImageCodec.cpp),
    // counted as the image.
    memory.Decoding =
        SaturatingAdd(decoding.Held, SaturatingAdd(decoding.Gathered, decoding.Inflated));
    // A palette file read with alpha keeps its indexes, a byte per pixel, until it is written.
    if (claim.ColorType == kColorPalette && options.PngDecode.PaletteAlpha) {
        memory.Decoding = SaturatingAdd(memory.Decoding, memory.Pixels());
    }
    // The inflated data is freed in one block as large as the scanlines the encoder asks for
    // next, so the allocator hands it out again; the gathered data's block may stay apart. The
    // chunks carried over are collected from the file too, beside the gathered image data: both
    // are parts of the file, together within its size, which Gathered counts.
    memory.DecodingPassing = decoding.Gathered;
    if (options.PngDecode.KeepSourceFile) {
        memory.Kept = fileSize;
    }
    // 16-bit samples are written by the optimiser at any effort: its quickest for effort 0
    // (PngImageCodec.cpp).
    memory.Encoding =
        options.PngEncode.Optimize != 0 || memory.SampleBytes == 2
            ? OptimizePngMemory(claim.Width, claim.Height, memory.SampleBytes,
                                std::max(options.PngEncode.Optimize, 1))
            : PngEncodeMemory(claim.Width, claim.Height, options.PngEncode.Deflate != nullptr);
    // A picture whose pixels the fix left as they were is recompressed from the kept bytes, in
    // the depth they were stored at.
    if (options.PngDecode.KeepSourceFile) {
        memory.Encoding =
            std::max(memory.Encoding,
                     RecompressPngMemory(claim.Width, claim.Height, claim.BitDepth == 16 ? 2 : 1,
                                         std::max(options.PngEncode.Optimize, 1)));
    }
    return memory;
}
