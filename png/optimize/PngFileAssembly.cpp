/*
 * Wraps a finished zlib stream into a complete PNG file in memory. AssemblePngFile appends the
 * chunks in the order the format demands: IHDR first, PLTE and then tRNS before the image data,
 * IEND last. The format's colour type alone decides whether its palette is written.
 */
#include "png/optimize/PngFileAssembly.h"

#include "png/format/ByteOrder.h"
#include "png/format/ChunkFrames.h"
#include "png/format/ChunkType.h"
#include "png/format/PngFormat.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::vector<uint8_t> HeaderData(uint32_t width, uint32_t height, const SampleFormat& format) {
    std::vector<uint8_t> data(13, 0);
    WriteBigEndian32(data.data(), width);
    WriteBigEndian32(data.data() + 4, height);
    data[8] = format.BitDepth;
    data[9] = format.ColorType;
    // Bytes 10-12: deflate, adaptive filtering, no interlace.
    return data;
}

void AppendPalette(std::vector<uint8_t>& file, const Palette& palette) {
    std::vector<uint8_t> colours;
    std::vector<uint8_t> alphas;
    for (size_t i = 0; i < palette.Entries.size(); ++i) {
        const uint32_t word = palette.Entries[i];
        colours.insert(colours.end(), {RedOf(word), GreenOf(word), BlueOf(word)});
        // A decoder matches tRNS bytes to entries by position and takes entries past its end as
        // opaque, so the bytes must run from entry 0 without gaps.
        if (i < palette.TranslucentEntries) {
            alphas.push_back(AlphaOf(word));
        }
    }
    AppendChunkFrame(file, kChunkPLTE, colours.data(), colours.size());
    if (!alphas.empty()) {
        AppendChunkFrame(file, kChunktRNS, alphas.data(), alphas.size());
    }
}

}  // namespace

std::vector<uint8_t> AssemblePngFile(uint32_t width, uint32_t height, const SampleFormat& format,
                                     const std::vector<uint8_t>& zlibStream) {
    std::vector<uint8_t> file(kSignature, kSignature + sizeof kSignature);
    // Upper bound for 256 entries: 3 bytes each in PLTE, 1 in tRNS, and 12 bytes of length, type
    // and CRC for each chunk.
    const size_t palette = format.ColorType == kColorPalette ? 4 * 256 + 24 : 0;
    // The signature takes 8 bytes, IHDR 13 + 12 = 25 and the empty IEND 12.
    file.reserve(8 + 25 + palette + zlibStream.size() +
                 12 * (1 + zlibStream.size() / kLargestChunkLength) + 12);
    const std::vector<uint8_t> header = HeaderData(width, height, format);
    AppendChunkFrame(file, kChunkIHDR, header.data(), header.size());
    if (format.ColorType == kColorPalette) {
        AppendPalette(file, format.Colors);
    }
    AppendIdatFrames(file, zlibStream);
    AppendChunkFrame(file, kChunkIEND, nullptr, 0);
    return file;
}
