// Image data. Only one object stands for a run of IDAT chunks: it keeps its place in the chunk
// list so that saving puts the pixels back where they were, but it never holds compressed bytes.
// Reading inflates row by row across the chunk boundaries and unfilters each row directly into
// the header's pixel buffers, so a large image never exists twice in memory; an image given a
// whole-buffer inflate engine trades that for speed. Saving compresses those buffers afresh,
// possibly into several chunks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "png/RowCopiers.h"
#include "png/RowFormatTable.h"
#include "png/TChunk.h"
#include "png/format/ZlibSession.h"

class TChunkIHDR;
class TDeflateEngine;
class TInflateEngine;

// The reader's side of one decoding pass: zlib's state, the running CRC of the IDAT chunk being
// read and how the data ended.
struct TIdatReadState {
    ZlibSession Session;
    const TRowFormat* Format = nullptr;
    TStream* Stream = nullptr;
    uint32_t RunningCrc = 0xFFFFFFFFu;
    bool ZlibStreamEnded = false;  // zlib reported the end of its stream
    bool InputEnded = false;       // the PNG stream delivered nothing more
    bool RowsMissing = false;      // a scanline did not arrive in full
    // Set when a whole-buffer engine inflated everything up front: rows are taken from here.
    const uint8_t* Inflated = nullptr;
    size_t InflatedSize = 0;
    size_t InflatedTaken = 0;
    // Keeps rows at full precision in the image's WideSamples; null when it keeps none.
    StoreWideRowFn StoreWide = nullptr;
};

// Scanline length and filter distance of an image.
struct TRowGeometry {
    int32_t ScanlineBytes = 0;
    int32_t PixelStride = 0;
};

class TChunkIDAT : public TChunk {
public:
    static const TChunkClassInfo ClassInfo;
    TChunkClass ChunkClass() const override { return &ClassInfo; }

    explicit TChunkIDAT(TPNGObject* owner) : TChunk(owner, &ClassInfo) {}

    // Entered at the data of the first IDAT chunk; consumes every IDAT chunk that follows it and
    // returns with the stream past the last one's CRC, so the driver sees the next other chunk.
    bool ReadBody(TStream& stream, const TChunkType& type, int32_t length) override;
    // Encodes the buffers into IDAT chunks.
    bool WriteChunk(TStream& stream) override;

    // Bytes of a scanline of n pixels without its filter byte; 0 for unknown colour types.
    static int64_t BytesForPixels(uint32_t n, uint8_t colorType, uint8_t bitDepth);
    // Scanline bytes and pixel stride of the image the header describes; both 0 without one.
    static TRowGeometry RowLayout(const TChunkIHDR* header);
    // Picks whichever of left (a), above (b) or upper-left (c) is nearest to a + b - c.
    static uint8_t PaethPredict(uint8_t a, uint8_t b, uint8_t c);

    // --- Decoder (IdatDecoder.cpp, RowFilters.cpp) ---
    // The grey ramp of colour types 0 and 4 in the header's colour table.
    void BuildGrayRamp();
    // Fills buffer with count decompressed bytes, crossing into following IDAT chunks; returns
    // fewer when the data ends first.
    int32_t PullInflated(TIdatReadState& state, uint8_t* buffer, int32_t count);
    // Reverses the filter of RowBuffers[ActiveRow] against the other row buffer.
    void UnfilterActiveRow();
    void DecodeSequentialRows(TIdatReadState& state);
    void DecodeAdam7Passes(TIdatReadState& state);
    // Every row of the image in the order its interlace method stores them.
    void DecodeRows(TIdatReadState& state);
    // Sizes the image's WideSamples and picks their copier, when the image asks for them.
    void PrepareWideSamples(TIdatReadState& state);
    // Bytes the image data inflates to, filter bytes included; false when it cannot be held.
    bool InflatedSizeOfImage(uint64_t& size) const;
    // Decodes through the image's whole-buffer engine from the first chunk's data; false, with
    // the stream back where it was, whenever the engine cannot give every scanline.
    bool DecodeThroughEngine(TIdatReadState& state, int32_t length, TInflateEngine& engine);

    // --- Encoder (IdatEncoder.cpp) ---
    // Packers from the pixel and alpha buffers into PNG sample layout, one per row format.
    using PackRowFn = void (*)(const TChunkIDAT& chunk, const uint8_t* pixels, const uint8_t* alpha,
                               uint8_t* packed);
    using PackPassRowFn = void (*)(const TChunkIDAT& chunk, const uint8_t* pixels,
                                   const uint8_t* alpha, uint8_t* packed, int pass);
    static PackRowFn SelectPackRow(TRowFormatKind kind);
    static PackPassRowFn SelectPackPassRow(TRowFormatKind kind);
    // Filtered scanlines go to a sink: zlib's stream, or a buffer for a whole-buffer engine.
    class ScanlineSink;
    void EncodeSequentialRows(ScanlineSink& sink);
    void EncodeAdam7Passes(ScanlineSink& sink);
    void EncodeThroughZlib(TStream& stream);
    void EncodeThroughEngine(TStream& stream, TDeflateEngine& engine);
    // Filters PackedRow with the enabled filter types and returns the type to write.
    uint8_t ChooseFilter();
    void FeedDeflate(ZlibSession& session, const uint8_t* bytes, size_t count);
    void FinishDeflate(ZlibSession& session);

    // Working state of one decoding or encoding pass.
    TChunkIHDR* HeaderRef = nullptr;
    int32_t CachedWidth = 0;
    int32_t CachedHeight = 0;
    int32_t ScanlineBytes = 0;
    int32_t PixelStride = 0;
    std::vector<uint8_t> PackedRow;
    std::array<std::vector<uint8_t>, 5> FilterRows;
    // Byte 0 the filter type, then the row; the buffer that is not active holds the row above.
    std::array<std::vector<uint8_t>, 2> RowBuffers;
    uint8_t ActiveRow = 0;
    // Where the current IDAT chunk's data stops; past it come its CRC and the next chunk.
    int64_t ChunkDataEnd = 0;
};

// Writes one IDAT chunk holding the bytes.
void EmitIdatChunk(TStream& stream, const uint8_t* data, size_t count);
