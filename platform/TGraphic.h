// A picture that can be drawn, sized, streamed and exchanged with the clipboard. TBitmap and
// the PNG image object derive from it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Gdi.h"
#include "platform/TPersistent.h"

class TCanvas;
class TStream;

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

class TGraphic : public TPersistent {
public:
    // Draws the whole picture scaled into the rectangle of the canvas.
    virtual void PaintOnCanvas(TCanvas& canvas, const TRect& rect) = 0;
    virtual bool IsEmpty() const = 0;
    virtual int32_t WidthInPixels() const = 0;
    virtual int32_t HeightInPixels() const = 0;
    virtual void ChangeWidth(int32_t value) = 0;
    virtual void ChangeHeight(int32_t value) = 0;
    // The picture's logical palette, owned by the picture; 0 when it has none.
    virtual HPALETTE ObtainPalette() { return nullptr; }
    virtual bool IsTransparent() const { return false; }

    virtual void ReadFromStream(TStream& stream) = 0;
    virtual void WriteToStream(TStream& stream) = 0;
    // Loads the whole file into memory and reads it from there.
    virtual void ReadFromFile(const std::string& path);
    // Writes into memory, then replaces the file safely.
    virtual void WriteToFile(const std::string& path);

    virtual void ReadClipboardFormat(uint16_t format, HANDLE data, HPALETTE palette) = 0;
    virtual void WriteClipboardFormat(uint16_t& format, HANDLE& data, HPALETTE& palette) = 0;

    std::string ClassName() const override { return "TGraphic"; }
};
