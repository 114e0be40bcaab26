// The codec's image: a platform graphic whose whole state is the ordered chunk list plus a few
// settings. Reading checks the signature, splits the stream into chunks through the chunk-class
// registry and lets each chunk read its own data (the header holds the pixel buffers, the image
// data chunk decodes into them); writing emits the signature and asks every chunk to write
// itself. The image owns its chunks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Gdi.h"
#include "platform/TGraphic.h"
#include "png/TPNGList.h"

class TChunkIHDR;
class TDeflateEngine;
class TInflateEngine;
class TBitmap;

// How an image is transparent.
enum TTransparencyKind : uint8_t { tkNone = 0, tkColorKey = 1, tkAlpha = 2 };

// The eight bytes every PNG stream starts with (PNG standard, section 5.2).
inline constexpr uint8_t PngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

class TPNGObject : public TGraphic {
public:
    TPNGObject();
    ~TPNGObject() override;
    TPNGObject(const TPNGObject&) = delete;
    TPNGObject& operator=(const TPNGObject&) = delete;

    // --- Chunk list and settings (TPNGObject.cpp) ---
    // Frees every chunk and empties the list; the level maps become the identity.
    void DiscardChunks();
    void ResetLevelMaps();
    // The chunk at position 0 when it is a header; EPNGHeaderNotPresent otherwise.
    TChunkIHDR* HeaderChunk() const;
    bool HasHeaderChunk() const;
    // Values below 65535 are raised to 65535.
    void SetIdatChunkLimit(int32_t value);
    int32_t IdatChunkLimit() const { return idatChunkLimit_; }

    bool IsEmpty() const override { return ChunkSequence.ItemCount() == 0; }
    void ReadFromStream(TStream& stream) override;
    void WriteToStream(TStream& stream) override;
    std::string ClassName() const override { return "TPNGObject"; }

    // --- Conversions and row access (TPNGObjectConversions.cpp, TPNGObjectRows.cpp) ---
    void ReplaceWith(TPersistent* source) override;
    void CopyInto(TPersistent* destination) override;
    void CopyImageFrom(const TPNGObject& source);
    void LoadFromBitmapHandle(HBITMAP handle, bool transparent, TColor transparentColor);
    void AddAlphaChannel();
    // Row 0 is the top row; neither checks the row index.
    uint8_t* AlphaRow(int32_t row) const;  // null for colour types without alpha
    uint8_t* PixelRow(int32_t row) const;
    int32_t WidthInPixels() const override;
    int32_t HeightInPixels() const override;
    void ChangeWidth(int32_t value) override;
    void ChangeHeight(int32_t value) override;
    TTransparencyKind TransparencyKind() const;
    bool IsTransparent() const override;
    COLORREF ImageKeyColor() const;

    // --- Drawing (TPNGObjectDrawing.cpp) ---
    void PaintOnCanvas(TCanvas& canvas, const TRect& rect) override;
    void DrawBlended(HDC deviceContext, const TRect& rect);

    // --- Pixels, palette and clipboard (TPNGObjectPixels.cpp) ---
    virtual COLORREF PixelColor(int32_t x, int32_t y);
    virtual void SetPixelColor(int32_t x, int32_t y, TColor color);
    HPALETTE ObtainPalette() override;
    void ReadClipboardFormat(uint16_t format, HANDLE data, HPALETTE palette) override;
    void WriteClipboardFormat(uint16_t& format, HANDLE& data, HPALETTE& palette) override;

    // Translation of 8-bit samples applied by the encoder.
    std::array<uint8_t, 256> EncodeLevelMap{};
    // Palette made on demand; deleted with the image and whenever the header rebuilds its
    // buffers.
    HPALETTE LogicalPaletteHandle = nullptr;
    // Mask of the row filters the encoder may try (bit n for filter n). Sub alone is the
    // default: cheap to pick and good on the smooth rows sprites mostly have.
    uint8_t EncoderFilterSet = 0x02;
    // zlib level for image data and compressed text.
    uint8_t DeflateLevel = 7;
    // Compresses the image data in place of zlib when set; borrowed, null by default.
    TDeflateEngine* DeflateEngine = nullptr;
    // Decompresses the image data in one piece when set, zlib's stream still deciding every
    // case it declines; borrowed, null by default.
    TInflateEngine* InflateEngine = nullptr;
    // Lets a caller switch interlacing (0 or Adam7) without touching the header, whose
    // byte takes this value when the image is saved.
    uint8_t InterlaceMode = 0;
    TPNGList ChunkSequence;
    // Translation of 8-bit samples applied by the decoder and by pixel reads.
    std::array<uint8_t, 256> DecodeLevelMap{};
    // When set before reading, an image of 16-bit samples (grey, RGB, with or without alpha)
    // also keeps every sample at full precision in WideSamples, which the 8-bit buffers cannot
    // hold. Off by default: the buffers alone are what the image shows.
    bool KeepWideSamples = false;
    // One word per pixel, rows from the top: blue in bits 0-15, green in 16-31, red in 32-47,
    // alpha in 48-63 (grey in all three colours, 65535 without alpha samples), the level maps
    // never applied. Filled by reading when KeepWideSamples is set and the image has such
    // samples, else empty.
    std::vector<uint64_t> WideSamples;

private:
    int32_t idatChunkLimit_ = 65535;
};
