/*
 * Turns a PNG header into the memory its image is decoded into: a GDI bitmap section for the
 * pixels and, for colour types with alpha, a separate plane of one byte per pixel. ReadBody checks
 * the fields before it allocates, and CopyFrom allocates for the source's fields and then copies
 * the contents. Both go through AllocatePixelBuffers, which first releases what the object held.
 * The object owns these buffers until the next allocation or its destruction. Pixel rows lie
 * bottom-up and alpha rows top-down, so rows should be reached through the two address methods.
 */
#include "png/TChunkIHDR.h"

#include <cstring>
#include <limits>

#include "core/AllocationLimits.h"
#include "core/CheckedSize.h"
#include "png/PngExceptions.h"
#include "png/RowFormatTable.h"
#include "png/StreamReading.h"
#include "png/TChunkIDAT.h"
#include "png/TPNGObject.h"
#include "png/format/Adam7.h"
#include "png/format/ByteOrder.h"

const TChunkClassInfo TChunkIHDR::ClassInfo{"TChunkIHDR", &TChunk::ClassInfo,
                                            &ConstructChunk<TChunkIHDR>};

namespace {

bool HasAlphaPlane(uint8_t colorType) {
    return HasAlphaSample(colorType);
}

// Bytes of one scanline with its filter byte, times the number of such scanlines.
uint64_t ScanlinesBytes(uint32_t pixels, uint32_t rows, const THeaderFields& fields) {
    auto rowBytes = static_cast<uint64_t>(
        TChunkIDAT::BytesForPixels(pixels, fields.ColorType, fields.BitDepth));
    // The added 1 is the filter byte in front of each row: 10 rows of 4 bytes make 10 * 5 = 50.
    return rows * (rowBytes + 1);
}

// The least number of bytes the decompressed image data of the header can have.
uint64_t MinimumImageDataBytes(const THeaderFields& fields) {
    if (fields.InterlaceMethod == 0) {
        return ScanlinesBytes(fields.Width, fields.Height, fields);
    }
    uint64_t total = 0;
    for (const TAdam7Pass& pass : kAdam7Passes) {
        uint32_t width = Adam7PassWidth(pass, fields.Width);
        // A pass without columns stores no rows at all, so not even filter bytes may be counted
        // for it. A 1 by 1 image of 8-bit grey needs just 2 bytes, all from the first pass.
        if (width > 0) {
            total += ScanlinesBytes(width, Adam7PassHeight(pass, fields.Height), fields);
        }
    }
    return total;
}

}  // namespace

TChunkIHDR::TChunkIHDR(TPNGObject* owner) : TChunk(owner, &ClassInfo) {}

TChunkIHDR::~TChunkIHDR() {
    ReleasePixelBuffers();
}

bool TChunkIHDR::ReadBody(TStream& stream, const TChunkType& type, int32_t length) {
    // The base throws when the data is cut short or its CRC is wrong, so the fields below come
    // from a payload that passed the check.
    bool result = TChunk::ReadBody(stream, type, length);
    if (PayloadSize < 13) {
        RaiseCodecError<EPngInvalidIHDR>();
    }
    // A second header would switch the interlace mode under the data of the first one and
    // decode garbage without any error.
    if (OwnerImage && HeaderOfImage() != this) {
        // The chunk must therefore already stand at position 0 of its owner's list when its body
        // is read. A header without an owner skips this test.
        RaiseCodecError<EPngInvalidIHDR>();
    }
    // This copy brings in the single-byte fields. Width and height are stored big-endian, so they
    // are decoded over it afterwards; the other order would overwrite them with the raw bytes.
    std::memcpy(&HeaderFields, Payload.data(), sizeof(HeaderFields));
    HeaderFields.Width = ReadBigEndian32(Payload.data());
    HeaderFields.Height = ReadBigEndian32(Payload.data() + 4);
    if (HeaderFields.Width > kLargestPngSide || HeaderFields.Height > kLargestPngSide) {
        RaiseCodecError<EPNGSizeExceeds>();
    }
    // PNG forbids empty images (section 11.2.2); there would be nothing to decode into.
    if (HeaderFields.Width == 0 || HeaderFields.Height == 0) {
        RaiseCodecError<EPngInvalidIHDR>();
    }
    if (HeaderFields.CompressionMethod != 0) {
        RaiseCodecError<EPNGUnknownCompression>();
    }
    if (HeaderFields.InterlaceMethod > 1) {
        RaiseCodecError<EPNGUnknownInterlace>();
    }
    // A colour type and depth that no row copier serves is refused before any pixel exists.
    if (!FindRowFormat(HeaderFields.ColorType, HeaderFields.BitDepth)) {
        RaiseCodecError<EPngInvalidIHDR>();
    }
    if (OwnerImage) {
        // WriteChunk takes the interlace method from the image rather than from HeaderFields, so
        // the value read has to be passed on here.
        OwnerImage->InterlaceMode = HeaderFields.InterlaceMethod;
    }
    // A short file claiming a huge image is refused before its buffers are allocated: even at
    // zlib's largest expansion the rest of the stream could not hold the image data.
    int64_t remaining = RemainingBytes(stream);
    // The test is left out when the stream cannot tell its remaining length or when the product
    // does not fit in 64 bits.
    uint64_t capacity = 0;
    if (remaining >= 0 &&
        CheckedMul(static_cast<uint64_t>(remaining), kLargestInflateRatio, capacity) &&
        MinimumImageDataBytes(HeaderFields) > capacity) {
        RaiseCodecError<EPngUnexpectedEnd>();
    }
    AllocatePixelBuffers();
    return result;
}

bool TChunkIHDR::WriteChunk(TStream& stream) {
    // The buffer holds 2-bit images at 4 bits, so they are written as 4-bit images.
    if (HeaderFields.BitDepth == 2) {
        // The change stays in HeaderFields, so row sizes worked out from this header afterwards
        // use 4 bits: 5 pixels then take 3 bytes instead of 2.
        HeaderFields.BitDepth = 4;
    }
    // The payload is rebuilt from the fields, so edits made directly to the old payload bytes are
    // not saved.
    SetPayloadSize(13);
    uint8_t* p = Payload.data();
    WriteBigEndian32(p, HeaderFields.Width);
    WriteBigEndian32(p + 4, HeaderFields.Height);
    p[8] = HeaderFields.BitDepth;
    p[9] = HeaderFields.ColorType;
    p[10] = HeaderFields.CompressionMethod;
    p[11] = HeaderFields.FilterMethod;
    p[12] = OwnerImage ? OwnerImage->InterlaceMode : HeaderFields.InterlaceMethod;
    return WriteFramed(stream);
}

void TChunkIHDR::CopyFrom(const TChunk& source) {
    if (!source.IsOfClass(ChunkClassOf<TChunkIHDR>())) {
        RaiseCodecError<EPngError>(kPngErrorIncompatibleChunks);
    }
    const auto& header = static_cast<const TChunkIHDR&>(source);
    HeaderFields = header.HeaderFields;
    // Gives this object buffers of its own for the fields just taken over; no handle or memory is
    // shared with the source.
    AllocatePixelBuffers();
    // One block copy is enough only while both bitmaps use the same row stride.
    if (header.PixelBits && header.RowStride == RowStride) {
        std::memcpy(PixelBits, header.PixelBits,
                    static_cast<size_t>(RowStride) * HeaderFields.Height);
    }
    if (header.AlphaPlane && AlphaPlane) {
        std::memcpy(AlphaPlane.get(), header.AlphaPlane.get(),
                    static_cast<size_t>(HeaderFields.Width) * HeaderFields.Height);
    }
    // This has to follow the allocation, which clears the whole of DibInfo, colour table included.
    std::memcpy(DibInfo.bmiColors, header.DibInfo.bmiColors, sizeof(DibInfo.bmiColors));
}

void TChunkIHDR::FillDibHeader(uint32_t bitsPerPixel, bool usesColorTable) {
    UsesColorTable = usesColorTable ? 1 : 0;
    // Clears the colour table along with the header, so colours must be filled in after this call.
    std::memset(&DibInfo, 0, sizeof(DibInfo));
    BITMAPINFOHEADER& h = DibInfo.bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = static_cast<int32_t>(HeaderFields.Width);
    h.biHeight = static_cast<int32_t>(HeaderFields.Height);  // positive: rows bottom-up
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bitsPerPixel);
    h.biCompression = BI_RGB;
}

void TChunkIHDR::AllocatePixelBuffers() {
    std::memset(&DibInfo, 0, sizeof(DibInfo));
    // The old buffers go before the new size is checked. If a later step throws, the object has no
    // pixel memory and PixelRowAddress returns null.
    ReleasePixelBuffers();
    const uint32_t width = HeaderFields.Width;
    const uint32_t height = HeaderFields.Height;
    if (width > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        height > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        RaiseCodecError<EPNGSizeExceeds>();
    }
    bool usesColorTable = false;
    // The call also sets usesColorTable. A result of 0 bits is refused below along with empty
    // sides.
    uint32_t bits = BufferBitsFor(HeaderFields.ColorType, HeaderFields.BitDepth, usesColorTable);
    if (bits == 0 || width == 0 || height == 0) {
        RaiseCodecError<EPngInvalidIHDR>();
    }
    FillDibHeader(bits, usesColorTable);

    size_t stride = 0;
    uint64_t pixelBytes = 0;
    uint64_t alphaBytes = 0;
    uint64_t totalBytes = 0;
    // Each step runs only if the one before it succeeded, so no later size is built on an
    // overflowed one. The limit applies to both buffers together: 50 rows of 300 bytes with an
    // alpha plane 100 wide need 15000 + 5000 = 20000 bytes.
    bool sized =
        DibRowStride(width, bits, stride) &&
        stride <= static_cast<size_t>(std::numeric_limits<int32_t>::max()) &&
        CheckedMul(stride, height, pixelBytes) &&
        CheckedMul(HasAlphaPlane(HeaderFields.ColorType) ? width : 0, height, alphaBytes) &&
        CheckedAdd(pixelBytes, alphaBytes, totalBytes);
    if (!sized || !AllocationFits(totalBytes)) {
        RaiseCodecError<EPNGOutMemory>();
    }
    RowStride = static_cast<int32_t>(stride);

    if (alphaBytes > 0) {
        // A fresh alpha buffer is zero: fully transparent.
        AlphaPlane = AllocatePixelMemory(static_cast<size_t>(alphaBytes), BitmapMemory::Zeroed);
        if (!AlphaPlane) {
            RaiseCodecError<EPNGOutMemory>();
        }
    }
    // The screen's device context serves only as the model for the memory one and is given back at
    // once.
    HDC screen = GetDC(nullptr);
    MemoryDC = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    void* bitsAddress = nullptr;
    BitmapHandle = CreateDIBSection(MemoryDC, &DibInfo, DIB_RGB_COLORS, &bitsAddress, nullptr, 0);
    if (!BitmapHandle || !bitsAddress) {
        // Frees the alpha plane and the device context obtained above before the exception leaves.
        ReleasePixelBuffers();
        RaiseCodecError<EPNGOutMemory>();
    }
    // The section's memory arrives zeroed, which the decoder relies on when it merges
    // sub-byte pixels.
    PixelBits = static_cast<uint8_t*>(bitsAddress);
    // Reached only once the new bitmap exists. Clearing the handle after deleting it keeps the
    // image from using or deleting it a second time.
    if (OwnerImage && OwnerImage->LogicalPaletteHandle) {
        DeleteObject(OwnerImage->LogicalPaletteHandle);
        OwnerImage->LogicalPaletteHandle = nullptr;
    }
}

void TChunkIHDR::ReleasePixelBuffers() {
    // Everything is reset to null below, so a repeated call does nothing, as when the destructor
    // runs after a failed allocation.
    if (BitmapHandle) {
        DeleteObject(BitmapHandle);
    }
    if (MemoryDC) {
        DeleteDC(MemoryDC);
    }
    AlphaPlane.reset();
    BitmapHandle = nullptr;
    MemoryDC = nullptr;
    // This pointer looks into the bitmap section's own memory, which went with the bitmap, so it
    // is cleared and not freed.
    PixelBits = nullptr;
}

uint8_t* TChunkIHDR::PixelRowAddress(uint32_t y) const {
    if (!PixelBits) {
        return nullptr;
    }
    // Row 0 is the top of the image but lies last in memory. With 3 rows of 8 bytes, y = 0 gives
    // offset 16 and y = 2 gives 0. y must be below Height, or the unsigned subtraction wraps
    // around.
    return PixelBits + static_cast<size_t>(RowStride) * (HeaderFields.Height - 1 - y);
}

uint8_t* TChunkIHDR::AlphaRowAddress(uint32_t y) const {
    // Alpha rows have no padding: at a width of 5, row 2 starts at offset 10. Null means that the
    // image has no alpha plane.
    return AlphaPlane ? AlphaPlane.get() + static_cast<size_t>(y) * HeaderFields.Width : nullptr;
}
