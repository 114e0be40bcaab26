#include "png/optimize/PngFileAssembly.h"

#include <algorithm>

#include "png/format/ByteOrder.h"
#include "png/format/ChunkType.h"
#include "png/format/Crc32.h"
#include "png/format/PngFormat.h"

namespace {

// PNG standard, section 5.3: a chunk length is at most 2^31 - 1.
constexpr size_t kLargestChunk = 0x7FFFFFFFu;
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

void AppendChunk(std::vector<uint8_t>& file, const TChunkType& type, const uint8_t* data,
                 size_t length) {
    uint8_t field[4];
    WriteBigEndian32(field, static_cast<uint32_t>(length));
    file.insert(file.end(), field, field + 4);
    file.insert(file.end(), type.begin(), type.end());
    file.insert(file.end(), data, data + length);
    WriteBigEndian32(field, ChunkCrc(type.data(), data, static_cast<int64_t>(length)));
    file.insert(file.end(), field, field + 4);
}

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
        if (i < palette.TranslucentEntries) {
            alphas.push_back(AlphaOf(word));
        }
    }
    AppendChunk(file, kChunkPLTE, colours.data(), colours.size());
    if (!alphas.empty()) {
        AppendChunk(file, kChunktRNS, alphas.data(), alphas.size());
    }
}

}  // namespace

std::vector<uint8_t> AssemblePngFile(uint32_t width, uint32_t height, const SampleFormat& format,
                                     const std::vector<uint8_t>& zlibStream) {
    std::vector<uint8_t> file(kSignature, kSignature + sizeof kSignature);
    const size_t palette = format.ColorType == kColorPalette ? 4 * 256 + 24 : 0;
    file.reserve(8 + 25 + palette + zlibStream.size() +
                 12 * (1 + zlibStream.size() / kLargestChunk) + 12);
    const std::vector<uint8_t> header = HeaderData(width, height, format);
    AppendChunk(file, kChunkIHDR, header.data(), header.size());
    if (format.ColorType == kColorPalette) {
        AppendPalette(file, format.Colors);
    }
    size_t at = 0;
    do {
        const size_t piece = std::min(kLargestChunk, zlibStream.size() - at);
        AppendChunk(file, kChunkIDAT, zlibStream.data() + at, piece);
        at += piece;
    } while (at < zlibStream.size());
    AppendChunk(file, kChunkIEND, nullptr, 0);
    return file;
}
