// A device-independent bitmap: width, height, a pixel format of 1, 4, 8, 16, 24 or 32 bits per
// pixel, rows addressed from the top whatever their order in memory, BMP reading and writing,
// and a handle in the drawing layer. The pixels live in the drawing layer's bitmap object
// behind Handle(); row addresses stay valid until the bitmap changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Gdi.h"
#include "platform/TCanvas.h"
#include "platform/TGraphic.h"

enum class TPixelFormat {
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom
};

// What a loaded BMP file carried that is written back with it.
struct TBmpFileInfo {
    bool coreHeader = false;  // the file used the 12-byte core header
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t colorsImportant = 0;
    std::vector<RGBQUAD> colorTable;  // the file's colour table, written back as it was
};

struct GdiBitmap;

class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int32_t Width() const;
    int32_t Height() const;
    // Resizes; pixels that were not there before are white (the colour of a new bitmap).
    void SetSize(int32_t width, int32_t height);
    void SetWidth(int32_t width) { SetSize(width, Height()); }
    void SetHeight(int32_t height) { SetSize(Width(), height); }

    // pf32bit is exactly 32 bits per pixel, uncompressed, without colour masks.
    TPixelFormat PixelFormat() const;
    // Converts the pixels, keeping every colour (a 32-bit result has its fourth byte 0 unless
    // the source was already 32 bits). Setting the current format changes nothing.
    void SetPixelFormat(TPixelFormat format);
    bool IsTopDown() const;
    uint16_t BitCount() const;
    uint32_t Compression() const;

    // Address of image row `row` (0 = top); null when the bitmap is empty or row is outside.
    uint8_t* ScanLine(int32_t row);
    const uint8_t* ScanLine(int32_t row) const;
    const TBmpFileInfo& FileInfo() const { return fileInfo_; }

    // BMP files: ReadFromStream throws EInvalidGraphic for data it cannot use and keeps the
    // bitmap unchanged then; WriteToStream writes the layout the bitmap was loaded with.
    void ReadFromStream(TStream& stream) override;
    void WriteToStream(TStream& stream) override;

    // The drawing layer's handle of the pixels (null for an empty bitmap).
    HBITMAP Handle() const { return handle_; }
    // Takes over a bitmap handle, replacing the image; the bitmap owns and deletes it.
    void SetHandle(HBITMAP handle);
    // Gives up the handle to the caller; the bitmap becomes empty.
    HBITMAP ReleaseHandle();

    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value) { transparent_ = value; }
    // Without an explicit colour: the colour of the bottom-left pixel.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor color);

    // A canvas that draws into this bitmap.
    TCanvas& Canvas();

    // TGraphic
    void ReplaceWith(TPersistent* source) override;
    void CopyInto(TPersistent* destination) override;
    void PaintOnCanvas(TCanvas& canvas, const TRect& rect) override;
    bool IsEmpty() const override { return handle_ == nullptr; }
    int32_t WidthInPixels() const override { return Width(); }
    int32_t HeightInPixels() const override { return Height(); }
    void ChangeWidth(int32_t value) override { SetWidth(value); }
    void ChangeHeight(int32_t value) override { SetHeight(value); }
    HPALETTE ObtainPalette() override;
    bool IsTransparent() const override { return transparent_; }
    void ReadClipboardFormat(uint16_t format, HANDLE data, HPALETTE palette) override;
    void WriteClipboardFormat(uint16_t& format, HANDLE& data, HPALETTE& palette) override;
    std::string ClassName() const override { return "TBitmap"; }

private:
    // The drawing layer's object behind handle_, or null when the bitmap is empty.
    GdiBitmap* Image() const;
    // Installs new pixels (null makes the bitmap empty) and deletes the old ones together with
    // the palette made from them.
    void ReplaceImage(std::unique_ptr<GdiBitmap> image);
    void ReplaceHandle(HBITMAP handle);
    void CopyFrom(const TBitmap& source);

    HBITMAP handle_ = nullptr;
    TBmpFileInfo fileInfo_;
    bool transparent_ = false;
    bool transparentColorSet_ = false;
    TColor transparentColor_ = 0;
    std::unique_ptr<TCanvas> canvas_;  // made on first use, drawn through the handle
    HPALETTE palette_ = nullptr;
    // An empty bitmap keeps the size and format asked of it until it has both sides, so that
    // setting the format, the width and the height one after the other makes that bitmap.
    int32_t emptyWidth_ = 0;
    int32_t emptyHeight_ = 0;
    TPixelFormat emptyFormat_ = TPixelFormat::pfDevice;
};
