// What reading an image file for the fix gives, whatever its format.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/fix/SourcePalette.h"
#include "core/ImageView.h"
#include "platform/TBitmap.h"
#include "png/SourceChunks.h"

struct BmpFrame;

// An image of 16-bit samples, one word per pixel, rows from the top (core/ImageView.h).
struct WideImage {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint64_t> Words;

    ImageView<uint16_t> View() { return {Words.data(), Width, Width, Height}; }
    ImageView<const uint16_t> View() const { return {Words.data(), Width, Width, Height}; }
};

// Holds one image: the 32-bit Image, or, for a source of 16-bit samples read at full precision,
// the Wide image (Image is then null). Neither when the file is not one to fix, and the file's
// result then says why.
struct DecodedImage {
    // The 32-bit image with its alpha in the fourth byte of every pixel word. Owned by the
    // caller.
    std::unique_ptr<TBitmap> Image;
    WideImage Wide;
    // The compression level the loaded image object carries, which keeping the loaded level
    // writes with; -1 for a format without one.
    int32_t Level = -1;
    // A BMP file with alpha masks: its own bytes around the pixels, written back as they were.
    std::shared_ptr<const BmpFrame> KeptBmpFrame;
    // The source's ancillary chunks, for the encoder to carry into the new file; empty when the
    // format has none or the options did not ask for them.
    SourceChunks Chunks;
    // Filled by the encoder: the types of the source's chunks the new file does not have.
    std::vector<std::string> ChunksDropped;
    // The file's bytes, when the options asked to keep them; empty otherwise.
    std::vector<uint8_t> SourceFile;
    // Set by the fix before encoding: no pixel changed.
    bool SamePixels = false;
    // A palette file's palette and indexes, when it was read as an image with alpha; empty for
    // every other file. The fix keeps both true of Image when it writes a palette file.
    std::optional<SourcePalette> Palette;

    bool HoldsWide() const { return !Wide.Words.empty(); }
    bool HoldsImage() const { return Image != nullptr || HoldsWide(); }
    // Frees the pixels once they are written.
    void ReleasePixels() {
        Image.reset();
        std::vector<uint64_t>().swap(Wide.Words);
    }
};
