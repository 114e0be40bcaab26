// Pixel access for the drawing layer's conversions and transfers. A DibView looks at
// device-independent pixels, either a bitmap object's own memory or a caller's buffer laid out
// as a BITMAPINFO describes it, and reads and writes single pixels in any of the supported
// layouts. Between layouts a colour is carried as a word holding blue (low byte), green, red
// (bits 16-23) and a fourth byte that only 32-bit uncompressed pixels keep.
//
// A view never owns memory; it is valid as long as the bitmap or buffer behind it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "platform/BitmapView.h"
#include "platform/GdiObjects.h"

struct DibView {
    int32_t width = 0;
    int32_t height = 0;  // always positive; see topDown
    bool topDown = false;
    uint16_t bitCount = 0;
    // 32 bits without masks: the word is the pixel as stored, fourth byte included.
    bool plainWords = false;
    std::array<uint32_t, 3> masks{};  // red, green, blue of 16- and 32-bit pixels
    const RGBQUAD* colors = nullptr;  // colour table of indexed pixels
    uint32_t colorCount = 0;
    size_t stride = 0;
    uint8_t* bits = nullptr;

    // Image row y (0 = top); the caller keeps 0 <= y < height.
    uint8_t* Row(int32_t y) const {
        size_t r = static_cast<size_t>(topDown ? y : height - 1 - y);
        return bits + r * stride;
    }
    bool IsIndexed() const { return bitCount <= 8; }
    // The bits of one pixel value that carry meaning.
    uint32_t ValueMask() const { return bitCount >= 32 ? 0xFFFFFFFFu : (1u << bitCount) - 1; }
    // Same bit count, masks and colour table: pixel values mean the same colour in both.
    bool SharesLayoutWith(const DibView& other) const;
};

DibView ViewOfBitmap(GdiBitmap& bitmap);

// Checks a bitmap description and fills the view's layout from it (bits is stored as given
// and may be null when only the layout is wanted). Refused: a header smaller than 40 bytes,
// planes other than 1, a width or height of 0, an unknown bit count, compressed pixels (only
// 16- and 32-bit pixels may carry colour masks), a colour table that would lie outside the
// BITMAPINFO record, and a size whose byte count does not fit in memory addresses.
bool ViewOfDescription(const BITMAPINFO& info, const void* bits, DibView& view);

uint32_t ReadPixelValue(const DibView& view, const uint8_t* row, int32_t x);
// The colour words of columns 0 .. count-1 of a row, in one pass.
void ReadRowColorWords(const DibView& view, const uint8_t* row, int32_t count, uint32_t* words);
void WritePixelValue(const DibView& view, uint8_t* row, int32_t x, uint32_t value);

// The colour word of a pixel value: indexed values through the colour table (an index past
// the table reads as black), masked values widened to 8 bits per channel.
uint32_t ColorWordOfValue(const DibView& view, uint32_t value);

// Finds the pixel value that shows a colour word in a layout: the nearest colour-table entry
// for indexed layouts (the first of equals), the colour narrowed to the masks otherwise.
// Answers for indexed layouts are remembered, since images repeat their colours a lot.
class PixelValueEncoder {
public:
    explicit PixelValueEncoder(const DibView& view) : view_(view) {}
    uint32_t ValueOf(uint32_t word);

private:
    uint32_t NearestIndex(uint32_t word) const;

    const DibView& view_;
    std::unordered_map<uint32_t, uint32_t> indexCache_;
};

uint32_t ColorWordOfColorRef(COLORREF color);
COLORREF ColorRefOfColorWord(uint32_t word);

// The colour table the drawing layer gives an indexed bitmap that has no colours of its own:
// black and white for 1 bit, the sixteen classic colours for 4 bits, a 6 x 6 x 6 colour cube
// followed by a grey ramp for 8 bits.
const std::array<RGBQUAD, 256>& DefaultColorTable(uint16_t bitCount);
