/*
 * Walks a PNG file's chunk frames once, up to IEND or the first frame that cannot be read. IHDR
 * and PLTE fill the layout, and the ancillary chunks are copied out with a place that depends on
 * which critical chunks have already gone by.
 */
#include "png/SourceChunks.h"

#include "png/format/ChunkFrames.h"
#include "png/format/ChunkType.h"
#include "png/format/PngFormat.h"

namespace {

void ReadHeader(const ChunkFrame& frame, ImageLayout& layout) {
    // Bit depth and colour type follow the two four-byte sides. A shorter header leaves both at 0.
    if (frame.Length >= 13) {
        layout.BitDepth = frame.Data[8];
        layout.ColorType = frame.Data[9];
    }
}

void ReadPalette(const ChunkFrame& frame, ImageLayout& layout) {
    layout.Palette.clear();
    // Only whole triples count: 8 bytes give two entries and the last two bytes are dropped.
    for (uint32_t i = 0; i + 3 <= frame.Length; i += 3) {
        layout.Palette.push_back({frame.Data[i], frame.Data[i + 1], frame.Data[i + 2]});
    }
}

}  // namespace

SourceChunks CollectSourceChunks(const uint8_t* file, size_t size) {
    SourceChunks source;
    bool sawPalette = false;
    bool sawImageData = false;
    size_t at = kFirstChunkOffset;
    ChunkFrame frame;
    while (NextChunkFrame(file, size, at, frame)) {
        const TChunkType& type = frame.Type;
        if (TypeIs(type, kChunkIEND)) {
            break;
        }
        if (TypeIs(type, kChunkIHDR)) {
            ReadHeader(frame, source.Layout);
        } else if (TypeIs(type, kChunkPLTE)) {
            ReadPalette(frame, source.Layout);
            sawPalette = true;
        } else if (TypeIs(type, kChunkIDAT)) {
            sawImageData = true;
        } else if (!IsCriticalType(type) && !TypeIs(type, kChunktRNS)) {
            if (!frame.CrcMatches) {
                source.Unreadable.push_back(type);
                continue;
            }
            SourceChunk chunk;
            chunk.Type = type;
            chunk.Data.assign(frame.Data, frame.Data + frame.Length);
            // Image data is tested first because it outranks a palette seen earlier.
            chunk.Place = sawImageData ? ChunkPlace::AfterImageData
                          : sawPalette ? ChunkPlace::BeforeImageData
                                       : ChunkPlace::BeforePalette;
            source.Chunks.push_back(std::move(chunk));
        }
    }
    return source;
}
