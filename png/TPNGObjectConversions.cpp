// How a PNG image meets the platform's assignment protocol: copies between PNG objects, an
// image rebuilt from a platform bitmap and a platform bitmap made from an image, an alpha
// channel added to an image without one, and the image's transparency.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/AllocationLimits.h"
#include "core/CheckedSize.h"
#include "platform/PixelMemory.h"
#include "platform/TBitmap.h"
#include "png/PngExceptions.h"
#include "png/TChunkIDAT.h"
#include "png/TChunkIEND.h"
#include "png/TChunkIHDR.h"
#include "png/TChunkPLTE.h"
#include "png/TChunktRNS.h"
#include "png/TPNGObject.h"
#include "png/format/PngFormat.h"

namespace {

// The screen's device context for the length of a conversion.
class ScreenContext {
public:
    ScreenContext() : dc_(GetDC(nullptr)) {}
    ~ScreenContext() { ReleaseDC(nullptr, dc_); }
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

// A memory device context compatible with the screen.
class MemoryContext {
public:
    MemoryContext() : dc_(CreateCompatibleDC(nullptr)) {}
    ~MemoryContext() {
        if (dc_) {
            DeleteDC(dc_);
        }
    }
    MemoryContext(const MemoryContext&) = delete;
    MemoryContext& operator=(const MemoryContext&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

// A bitmap handle deleted unless it was handed on.
class OwnedBitmapHandle {
public:
    explicit OwnedBitmapHandle(HBITMAP handle) : handle_(handle) {}
    ~OwnedBitmapHandle() {
        if (handle_) {
            DeleteObject(handle_);
        }
    }
    OwnedBitmapHandle(const OwnedBitmapHandle&) = delete;
    OwnedBitmapHandle& operator=(const OwnedBitmapHandle&) = delete;
    HBITMAP Get() const { return handle_; }
    HBITMAP Release() {
        HBITMAP handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    HBITMAP handle_;
};

// Creates a chunk of the class for the image and appends it to the image's list, which owns
// it from then on.
template <class T>
T* AppendNewChunk(TPNGObject& image) {
    std::unique_ptr<TChunk> chunk = CreateInstance(ChunkClassOf<T>(), &image);
    T* added = static_cast<T*>(chunk.get());
    image.ChunkSequence.Append(chunk.release());
    return added;
}

// Takes a chunk out of the image's list and frees it.
void RemoveChunk(TPNGObject& image, TChunk* chunk) {
    TPNGList& list = image.ChunkSequence;
    const int32_t position = list.PositionOf(chunk);
    if (position < 0) {
        return;
    }
    const uint32_t count = list.ItemCount();
    for (uint32_t i = static_cast<uint32_t>(position); i + 1 < count; ++i) {
        list.StoreAt(i, list.ItemAt(i + 1));
    }
    list.Resize(count - 1);
    delete chunk;
}

// A buffer of width x height bytes, all opaque.
PixelMemory MakeOpaqueAlphaPlane(uint32_t width, uint32_t height) {
    uint64_t bytes = 0;
    if (!CheckedMul(width, height, bytes) || bytes == 0 || !AllocationFits(bytes)) {
        RaiseCodecError<EPNGOutMemory>();
    }
    PixelMemory plane = AllocatePixelMemory(static_cast<size_t>(bytes), BitmapMemory::Unset);
    if (!plane) {
        RaiseCodecError<EPNGOutMemory>();
    }
    std::memset(plane.get(), 255, static_cast<size_t>(bytes));
    return plane;
}

// Grey with alpha exists only at 8 and 16 bits (PNG standard, section 11.2.2). A grey image of
// 1, 2 or 4 bits (held at 1 or 4 bits per pixel) is widened to 8 bits: each pixel becomes the
// grey level its colour-table entry shows, and the table becomes the 256-level ramp. Should the
// new buffers be unobtainable, the old image is put back before the error goes on.
void WidenLowDepthGray(TChunkIHDR& header) {
    const THeaderFields oldFields = header.HeaderFields;
    const uint32_t width = oldFields.Width;
    const uint32_t height = oldFields.Height;
    const uint32_t bits = header.DibInfo.bmiHeader.biBitCount;
    const auto stride = static_cast<size_t>(header.RowStride);
    std::vector<uint8_t> oldPixels(header.PixelBits, header.PixelBits + stride * height);
    RGBQUAD oldTable[256];
    std::memcpy(oldTable, header.DibInfo.bmiColors, sizeof(oldTable));
    try {
        header.HeaderFields.BitDepth = kDepth8;
        header.HeaderFields.ColorType = kColorGreyAlpha;
        header.AllocatePixelBuffers();
    } catch (...) {
        header.HeaderFields = oldFields;
        header.AllocatePixelBuffers();
        std::memcpy(header.PixelBits, oldPixels.data(), oldPixels.size());
        std::memcpy(header.DibInfo.bmiColors, oldTable, sizeof(oldTable));
        throw;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        const auto level = static_cast<uint8_t>(i);
        header.DibInfo.bmiColors[i] = RGBQUAD{level, level, level, 0};
    }
    const uint32_t mask = (1u << bits) - 1;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* from = oldPixels.data() + stride * (height - 1 - y);
        uint8_t* to = header.PixelRowAddress(y);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t bit = x * bits;
            const uint32_t index = (from[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
            to[x] = oldTable[index].rgbBlue;
        }
    }
    std::memset(header.AlphaPlane.get(), 255, static_cast<size_t>(width) * height);
}

// Colour types 0 and 2 gain an alpha buffer. A tRNS chunk is not allowed beside a full alpha
// channel (PNG standard, section 11.3.2.1), so the key colour it named is dropped with it and
// every pixel starts opaque.
void AddAlphaPlane(TPNGObject& image, TChunkIHDR& header) {
    THeaderFields& fields = header.HeaderFields;
    if (!header.PixelBits) {
        RaiseCodecError<EPNGHeaderNotPresent>();
    }
    if (fields.ColorType == kColorGrey && header.DibInfo.bmiHeader.biBitCount < 8) {
        WidenLowDepthGray(header);
    } else {
        header.AlphaPlane = MakeOpaqueAlphaPlane(fields.Width, fields.Height);
        fields.ColorType = fields.ColorType == kColorGrey ? kColorGreyAlpha : kColorRgba;
    }
    if (TChunk* transparency = image.ChunkSequence.FirstOfClass<TChunktRNS>()) {
        RemoveChunk(image, transparency);
    }
}

// A palette image gets one alpha per palette entry, all opaque.
void AddPaletteAlpha(TPNGObject& image, const TChunkIHDR& header) {
    auto* transparency = image.ChunkSequence.FirstOfClass<TChunktRNS>();
    if (!transparency) {
        transparency = image.ChunkSequence.AddChunkOfClass<TChunktRNS>();
    }
    transparency->AlphaTable.fill(255);
    // One byte per possible index; a palette has at most 256 entries, also at 16 bits.
    const uint8_t depth = header.HeaderFields.BitDepth;
    transparency->SetPayloadSize(depth >= kDepth8 ? 256 : 1 << depth);
    transparency->IsColorKey = false;
}

// Reads every row of the bitmap into the header's buffer in the buffer's own format; the
// colour table of an indexed bitmap lands in DibInfo.
void ReadBitmapPixels(HBITMAP handle, TChunkIHDR& header) {
    MemoryContext context;
    const uint32_t height = header.HeaderFields.Height;
    const int lines = GetDIBits(context.Get(), handle, 0, height, header.PixelBits, &header.DibInfo,
                                DIB_RGB_COLORS);
    // Pixels that were never read would be saved as black over the user's picture.
    if (static_cast<uint32_t>(lines) != height) {
        RaiseCodecError<EPNGOutMemory>();
    }
}

// A bitmap compatible with the screen showing the header's pixels (indexes resolved through
// the colour table); null when the platform cannot make it.
HBITMAP CreateScreenBitmap(const TChunkIHDR& header) {
    ScreenContext screen;
    return CreateDIBitmap(screen.Get(), &header.DibInfo.bmiHeader, CBM_INIT, header.PixelBits,
                          &header.DibInfo, DIB_RGB_COLORS);
}

// The description of a bitmap handle, or an error for a handle that names no bitmap.
BITMAP DescribeBitmapHandle(HBITMAP handle) {
    BITMAP description{};
    if (!handle || GetObjectA(handle, sizeof(description), &description) <
                       static_cast<int>(sizeof(description))) {
        RaiseCodecError<EPngInvalidIHDR>();
    }
    const int64_t height =
        description.bmHeight < 0 ? -int64_t{description.bmHeight} : int64_t{description.bmHeight};
    if (description.bmWidth <= 0 || height == 0) {
        RaiseCodecError<EPngInvalidIHDR>();
    }
    if (description.bmWidth > 65535 || height > 65535) {
        RaiseCodecError<EPNGSizeExceeds>();
    }
    switch (description.bmBitsPixel) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            RaiseCodecError<EPngInvalidIHDR>();
    }
    return description;
}

}  // namespace

void TPNGObject::ReplaceWith(TPersistent* source) {
    if (!source) {
        DiscardChunks();
        return;
    }
    if (auto* image = dynamic_cast<TPNGObject*>(source)) {
        CopyImageFrom(*image);
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
        const auto color = static_cast<TColor>(ColorToRGB(bitmap->TransparentColor()));
        const bool transparent = bitmap->Transparent();
        LoadFromBitmapHandle(bitmap->Handle(), transparent, color);
        return;
    }
    TGraphic::ReplaceWith(source);
}

void TPNGObject::CopyInto(TPersistent* destination) {
    if (auto* image = dynamic_cast<TPNGObject*>(destination)) {
        image->CopyImageFrom(*this);
        return;
    }
    auto* bitmap = dynamic_cast<TBitmap*>(destination);
    if (!bitmap || !HasHeaderChunk()) {
        TGraphic::CopyInto(destination);
        return;
    }
    const TChunkIHDR* header = HeaderChunk();
    if (!header->PixelBits) {
        RaiseCodecError<EPNGHeaderNotPresent>();
    }
    OwnedBitmapHandle made(CreateScreenBitmap(*header));
    // An empty bitmap in place of the picture would be taken for a black one.
    if (!made.Get()) {
        RaiseCodecError<EPNGOutMemory>();
    }
    bitmap->SetHandle(made.Get());
    made.Release();
    if (TransparencyKind() == tkColorKey) {
        bitmap->SetTransparentColor(static_cast<TColor>(ImageKeyColor()));
        bitmap->SetTransparent(true);
    }
}

void TPNGObject::CopyImageFrom(const TPNGObject& source) {
    if (&source == this) {
        return;
    }
    InterlaceMode = source.InterlaceMode;
    SetIdatChunkLimit(source.IdatChunkLimit());
    DeflateLevel = source.DeflateLevel;
    EncoderFilterSet = source.EncoderFilterSet;
    DiscardChunks();
    // In list order, so the header has its buffers and colour table before the palette and
    // transparency chunks that refer to them are copied.
    const uint32_t count = source.ChunkSequence.ItemCount();
    ChunkSequence.Resize(count);
    try {
        for (uint32_t i = 0; i < count; ++i) {
            const TChunk* from = source.ChunkSequence.ItemAt(i);
            if (!from) {
                continue;
            }
            std::unique_ptr<TChunk> chunk = CreateInstance(from->ChunkClass(), this);
            TChunk* copy = chunk.get();
            ChunkSequence.StoreAt(i, chunk.release());
            copy->CopyFrom(*from);
        }
    } catch (...) {
        // Half a copy would be an image whose later positions were never filled.
        DiscardChunks();
        throw;
    }
}

void TPNGObject::LoadFromBitmapHandle(HBITMAP handle, bool transparent, TColor transparentColor) {
    // A handle that names no bitmap is refused while the image is still untouched.
    const BITMAP description = DescribeBitmapHandle(handle);
    const uint32_t bits = description.bmBitsPixel;
    const bool indexed = bits < 16;
    DiscardChunks();
    try {
        auto* header = AppendNewChunk<TChunkIHDR>(*this);
        TChunkPLTE* palette = indexed ? AppendNewChunk<TChunkPLTE>(*this) : nullptr;
        TChunktRNS* transparency = transparent ? AppendNewChunk<TChunktRNS>(*this) : nullptr;
        AppendNewChunk<TChunkIDAT>(*this);
        AppendNewChunk<TChunkIEND>(*this);

        THeaderFields& fields = header->HeaderFields;
        fields.Width = static_cast<uint32_t>(description.bmWidth);
        fields.Height = static_cast<uint32_t>(description.bmHeight < 0 ? -description.bmHeight
                                                                       : description.bmHeight);
        fields.BitDepth = static_cast<uint8_t>(indexed ? bits : kDepth8);
        fields.ColorType = indexed ? 3 : 2;
        fields.CompressionMethod = 0;
        fields.InterlaceMethod = 0;
        header->AllocatePixelBuffers();
        ReadBitmapPixels(handle, *header);
        if (palette) {
            palette->EntryCount = 1 << bits;
        }
        if (transparency) {
            transparency->SetKeyColor(ColorToRGB(transparentColor));
        }
    } catch (...) {
        DiscardChunks();
        throw;
    }
}

void TPNGObject::AddAlphaChannel() {
    TChunkIHDR* header = HeaderChunk();
    switch (header->HeaderFields.ColorType) {
        case 0:
        case 2:
            AddAlphaPlane(*this, *header);
            break;
        case 3:
            AddPaletteAlpha(*this, *header);
            break;
        default:
            break;
    }
}

TTransparencyKind TPNGObject::TransparencyKind() const {
    const TChunkIHDR* header = HeaderChunk();
    const auto* transparency = ChunkSequence.FirstOfClass<TChunktRNS>();
    switch (header->HeaderFields.ColorType) {
        case 0:
        case 2:
            return transparency ? tkColorKey : tkNone;
        case 3:
            if (!transparency) {
                return tkNone;
            }
            return transparency->IsColorKey ? tkColorKey : tkAlpha;
        case 4:
        case 6:
            return tkAlpha;
        default:
            return tkNone;
    }
}

bool TPNGObject::IsTransparent() const {
    return TransparencyKind() != tkNone;
}

COLORREF TPNGObject::ImageKeyColor() const {
    const auto* transparency = ChunkSequence.FirstOfClass<TChunktRNS>();
    return transparency ? transparency->KeyColor() : 0;
}

void TPNGObject::ChangeWidth(int32_t) {
    RaiseCodecError<EPngError>(kPngErrorCannotResize);
}

void TPNGObject::ChangeHeight(int32_t) {
    RaiseCodecError<EPngError>(kPngErrorCannotResize);
}
