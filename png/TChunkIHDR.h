// IHDR, and the owner of the pixels. Keeping them here, beside the fields that size them, means
// they are made once the dimensions are known and dropped whenever the header changes. The
// colour part is laid out like a Windows DIB (bottom-up, rows padded to 32 bits, colour table in
// DibInfo) so it can be drawn and converted without copying; the alpha of colour types 4 and 6
// lives apart, top-down, one byte per pixel. Both start zeroed.
#pragma once

#include <cstdint>

#include "platform/Gdi.h"
#include "platform/GdiObjects.h"
#include "png/TChunk.h"
#include "png/format/PngFormat.h"

// No deflate stream expands more than 1032-fold (a 258-byte match coded in two bits): a header
// whose image data could not come out of the rest of the file even so is refused before any
// pixel memory is taken.
inline constexpr uint64_t kLargestInflateRatio = 1032;

// The header values in host byte order (PNG standard, section 11.2.2).
#pragma pack(push, 1)
struct THeaderFields {
    uint32_t Width;
    uint32_t Height;
    uint8_t BitDepth;
    uint8_t ColorType;
    uint8_t CompressionMethod;
    uint8_t FilterMethod;
    uint8_t InterlaceMethod;
};
#pragma pack(pop)
static_assert(sizeof(THeaderFields) == 13);

class TChunkIHDR : public TChunk {
public:
    static const TChunkClassInfo ClassInfo;
    TChunkClass ChunkClass() const override { return &ClassInfo; }

    explicit TChunkIHDR(TPNGObject* owner);
    ~TChunkIHDR() override;

    // Reads and checks the header, then allocates the buffers for it.
    bool ReadBody(TStream& stream, const TChunkType& type, int32_t length) override;
    // Rebuilds the payload from HeaderFields (bit depth 2 becomes 4, matching the buffer; the
    // interlace byte is the image's InterlaceMode) and writes it.
    bool WriteChunk(TStream& stream) override;
    // Copies another header with its pixels, alpha and colour table.
    void CopyFrom(const TChunk& source) override;

    // Builds DibInfo, RowStride and zeroed buffers for HeaderFields, discarding the old ones.
    // Throws EPngInvalidIHDR when the header describes no buffer (a zero size or a colour type
    // and depth without a layout) and EPNGOutMemory when the buffers cannot be had.
    void AllocatePixelBuffers();
    void ReleasePixelBuffers();
    // Sets UsesColorTable, clears DibInfo and fills its header for the current size.
    void FillDibHeader(uint32_t bitsPerPixel, bool usesColorTable);

    // Address of image row y (0 = top) in the pixel buffer and in the alpha buffer.
    uint8_t* PixelRowAddress(uint32_t y) const;
    uint8_t* AlphaRowAddress(uint32_t y) const;

    HBITMAP BitmapHandle = nullptr;
    HDC MemoryDC = nullptr;
    uint8_t UsesColorTable = 0;
    BITMAPINFO DibInfo{};
    int32_t RowStride = 0;
    uint8_t* PixelBits = nullptr;  // owned by the bitmap section
    PixelMemory AlphaPlane;        // null when the colour type has no alpha
    THeaderFields HeaderFields{};
};
