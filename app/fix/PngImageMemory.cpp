#include "app/fix/PngImageMemory.h"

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
    memory.SampleBytes = options.PngDecode.SixteenBits && claim.BitDepth == 16 ? 2 : 1;
    const PngDecodeMemory decoding = PngDecodeMemoryFor(claim, fileSize, options.PngDecode.Inflate);
    // The image object becomes the fix's image through a copy at the screen's 24 bits, which
    // lives beside both until it is widened to 32 bits (PngImageCodec.cpp).
    const uint64_t screenCopy = SaturatingMul(memory.Pixels(), 3);
    memory.Decoding = SaturatingAdd(
        SaturatingAdd(decoding.Held, SaturatingAdd(decoding.Gathered, decoding.Inflated)),
        screenCopy);
    // A palette file read with alpha keeps its indexes, a byte per pixel, until it is written.
    if (claim.ColorType == 3 && options.PngDecode.PaletteAlpha) {
        memory.Decoding = SaturatingAdd(memory.Decoding, memory.Pixels());
    }
    // The inflated data is freed in one block as large as the scanlines the encoder asks for
    // next, so the allocator hands it out again; the gathered data's block may stay apart.
    memory.DecodingPassing = decoding.Gathered;
    memory.Encoding =
        options.PngEncode.Optimize != 0
            ? OptimizePngMemory(claim.Width, claim.Height, memory.SampleBytes,
                                options.PngEncode.Optimize)
            : PngEncodeMemory(claim.Width, claim.Height, options.PngEncode.Deflate != nullptr);
    return memory;
}
