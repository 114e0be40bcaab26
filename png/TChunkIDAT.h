// The image data. When the load driver meets the first IDAT chunk, its ReadBody decompresses the
// image data stream, which runs on through all consecutive IDAT chunks, one scanline at a time,
// reverses the row filters and stores each row straight into the header's buffers; the payload
// stays empty. Writing regenerates the data from the buffers and may emit several IDAT chunks.
// The object stays in the list as the marker of where the image data belongs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "png/RowFormatTable.h"
#include "png/TChunk.h"
#include "png/ZlibSession.h"

class TChunkIHDR;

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

    // Decodes the whole image data stream; called with the first IDAT chunk's type and length,
    // the stream at its data. Leaves the stream after the CRC of the last IDAT chunk read.
    bool ReadBody(TStream& stream, const TChunkType& type, int32_t length) override;
    // Encodes the buffers into IDAT chunks.
    bool WriteChunk(TStream& stream) override;

    // Bytes of a scanline of n pixels without its filter byte; 0 for unknown colour types.
    static int64_t BytesForPixels(uint32_t n, uint8_t colorType, uint8_t bitDepth);
    // Scanline bytes and pixel stride of the image the header describes; both 0 without one.
    static TRowGeometry RowLayout(const TChunkIHDR* header);
    // The Paeth predictor of the left, upper and upper-left bytes (PNG standard, section 9.4).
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

    // --- Encoder (IdatEncoder.cpp) ---
    // Packers from the pixel and alpha buffers into PNG sample layout, one per row format.
    using PackRowFn = void (*)(const TChunkIDAT& chunk, const uint8_t* pixels, const uint8_t* alpha,
                               uint8_t* packed);
    using PackPassRowFn = void (*)(const TChunkIDAT& chunk, const uint8_t* pixels,
                                   const uint8_t* alpha, uint8_t* packed, int pass);
    static PackRowFn SelectPackRow(TRowFormatKind kind);
    static PackPassRowFn SelectPackPassRow(TRowFormatKind kind);
    void EncodeSequentialRows(TStream& stream, ZlibSession& session);
    void EncodeAdam7Passes(TStream& stream, ZlibSession& session);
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
    // Stream position where the data of the IDAT chunk being read ends.
    int64_t ChunkDataEnd = 0;
};

// Writes one IDAT chunk holding the bytes.
void EmitIdatChunk(TStream& stream, const uint8_t* data, size_t count);
