// PNG files as the 32-bit image the fix works on, and that image as a new PNG file. Only a PNG
// with an alpha channel is read into an image, and, when the options ask for it, a palette PNG
// whose tRNS chunk makes an entry less than opaque; any other (grey, RGB, palette, with or
// without tRNS) or an animated one is left as designed. What is written is a plain 8-bit RGBA
// PNG, not interlaced, holding only the image; or, with the optimiser, the smallest file it
// finds that holds exactly the same pixels, which may be reduced to a palette, grey or fewer
// bits; a palette source read with alpha keeps its palette beside the image, and the optimiser
// writes it as a palette file again, its entries at their indexes. When asked, the source's
// ancillary chunks are collected on reading and carried into the new file (png/ChunkCarry.h).
// The functions may run on several threads at once; they share nothing but the engines the
// options name.
#pragma once

#include <cstdint>

#include "app/fix/DecodedImage.h"
#include "app/fix/FileOutcome.h"
#include "png/ChunkCarry.h"
#include "png/optimize/OptimizePng.h"

class TBitmap;
class TDeflateEngine;
class TInflateEngine;
class TMemoryStream;
struct SourcePalette;

struct PngDecodeOptions {
    // Reads the image data in one piece in place of zlib's stream; the pixels, outcomes and
    // messages are the same. Not owned; one engine may serve every thread (TInflateEngine).
    TInflateEngine* Inflate = nullptr;
    // Reads a palette PNG whose tRNS chunk gives some entry alpha below 255 as an image with
    // alpha, each pixel taking its entry's alpha, as the optimiser writes such files. The
    // window leaves every palette PNG alone and keeps this off.
    bool PaletteAlpha = false;
    // Collects the source's ancillary chunks into the decoded image, for the encoder to carry.
    // The window writes only the image and leaves this off.
    bool KeepChunks = false;
    // Keeps the file's bytes in the decoded image, so that a picture the fix leaves unchanged
    // can be written again from its own scanlines (an optimise-only run).
    bool KeepSourceFile = false;
    // Reads an RGBA or grey-with-alpha PNG of 16-bit samples at full precision, into the
    // decoded image's Wide image in place of a 32-bit one. The window keeps it off and sees
    // such files through their high bytes.
    bool SixteenBits = false;
};

struct PngEncodeOptions {
    // zlib level 0-9 for the image data. Any other value, as by default, writes at the level a
    // fresh image object has, which is also the level of every loaded one.
    int32_t Level = -1;
    // Compresses the image data in place of zlib's stream; null for zlib's exact bytes. Not
    // owned; one engine may serve every thread (TDeflateEngine).
    TDeflateEngine* Deflate = nullptr;
    // 1-4: the optimising encoder at that effort (Level and Deflate then mean nothing); 0, as
    // by default, the 8-bit RGBA encoder with Level and Deflate.
    int Optimize = 0;
    // With Optimize 1-4: RGBA whatever the colours, for consumers that take nothing else (8-bit,
    // or 16-bit for an image of 16-bit samples whose low bytes carry anything).
    bool KeepRgba = false;
    // Which of the decoded image's chunks the new file leaves out besides those that are no
    // longer true of it (ChunkCarry.h).
    ChunkStrip Strip = ChunkStrip::None;
    // With Optimize 1-4: the colour types the file may take (a kept profile fits only one kind).
    OptimizeColourTypes ColourTypes = OptimizeColourTypes::Any;
};

// The file's bytes as a 32-bit image carrying the PNG's alpha, with the loaded object's level;
// or no image, with the outcome and its reason in result (damaged, or left as designed). The
// bytes are released once decoded. Running out of memory while converting is thrown.
DecodedImage DecodePngImage(TMemoryStream& bytes, const PngDecodeOptions& options,
                            FileResult& result);
// True when the options write a palette source as a palette file again (the optimiser at any
// effort, unless 8-bit RGBA is asked for); the fix then keeps the palette true of the image.
bool WritesPaletteFiles(const PngEncodeOptions& options);
// Writes the new file into out: an 8-bit RGBA PNG with the image's alpha, or the optimiser's
// file, which for a palette given (when WritesPaletteFiles) is a palette file of its entries at
// their indexes. Throws the codec's and the optimiser's errors, and EInvalidGraphic for an
// image that is not 32 bits per pixel.
void EncodePngImage(TBitmap& image, const PngEncodeOptions& options, TMemoryStream& out,
                    const SourcePalette* palette = nullptr);
// The same for a decoded image, with its palette when it keeps one, and with the chunks of its
// source: they are put into the new file as ChunkCarry.h says, and the types left out are
// named in decoded.ChunksDropped. When the fix changed no pixel and the source's bytes were
// kept, the file is written again from its own scanlines (RecompressPng.h, at effort 1 for Optimize
// 0): the same colour type, depth, palette and chunks, not interlaced.
void EncodePngWithChunks(DecodedImage& decoded, const PngEncodeOptions& options,
                         TMemoryStream& out);
// The same for a decoded image of either kind: an image of 16-bit samples is written at 16 bits
// (RGBA with Optimize 0, the optimiser's choice otherwise), or at 8 where every sample's low
// byte equals its high byte and the optimiser finds that smaller.
void EncodePngImage(DecodedImage& decoded, const PngEncodeOptions& options, TMemoryStream& out);
