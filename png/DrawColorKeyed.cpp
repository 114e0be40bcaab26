// Colour-key drawing works with masks, as a device without alpha must: a monochrome mask marks
// where the stretched image has the key colour; the destination is kept there and blackened
// elsewhere, the image is blackened where it has the key, and the two are OR-ed together.
#include "png/DrawColorKeyed.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// A memory context with one bitmap selected into it. It owns both and releases them together,
// also when a step fails half-way.
class SelectedBitmap {
public:
    SelectedBitmap(HDC reference, HBITMAP bitmap)
        : context_(CreateCompatibleDC(reference)), bitmap_(bitmap) {
        if (context_ && bitmap_) {
            SelectObject(context_, bitmap_);
        }
    }
    ~SelectedBitmap() {
        if (context_) {
            DeleteDC(context_);
        }
        if (bitmap_) {
            DeleteObject(bitmap_);
        }
    }
    SelectedBitmap(const SelectedBitmap&) = delete;
    SelectedBitmap& operator=(const SelectedBitmap&) = delete;

    HDC Context() const { return context_; }
    bool Ready() const { return context_ && bitmap_; }

private:
    HDC context_;
    HBITMAP bitmap_;
};

// A size as the platform's calls take it.
bool FitsInt32(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() &&
           value <= std::numeric_limits<int32_t>::max();
}

}  // namespace

void DrawColorKeyed(HDC deviceContext, const void* pixels, const BITMAPINFO& description,
                    COLORREF keyColor, const TRect& rect) {
    int64_t width = int64_t{rect.Right} - rect.Left;
    int64_t height = int64_t{rect.Bottom} - rect.Top;
    int64_t sourceWidth = std::llabs(description.bmiHeader.biWidth);
    int64_t sourceHeight = std::llabs(description.bmiHeader.biHeight);
    if (!FitsInt32(width) || !FitsInt32(height) || !FitsInt32(sourceWidth) ||
        !FitsInt32(sourceHeight)) {
        return;
    }
    auto w = static_cast<int32_t>(width);
    auto h = static_cast<int32_t>(height);
    auto w0 = static_cast<int32_t>(sourceWidth);
    auto h0 = static_cast<int32_t>(sourceHeight);

    SelectedBitmap image(deviceContext,
                         CreateDIBitmap(deviceContext, &description.bmiHeader, CBM_INIT, pixels,
                                        &description, DIB_RGB_COLORS));
    SelectedBitmap keyMask(deviceContext, CreateBitmap(w, h, 1, 1, nullptr));
    SelectedBitmap opaqueMask(deviceContext, CreateBitmap(w, h, 1, 1, nullptr));
    SelectedBitmap work(deviceContext, CreateCompatibleBitmap(deviceContext, w, h));
    // Half the masks would blacken the destination; drawing nothing is the lesser fault.
    if (!image.Ready() || !keyMask.Ready() || !opaqueMask.Ready() || !work.Ready()) {
        return;
    }

    // Into a monochrome bitmap, pixels of the source's background colour become 1.
    COLORREF background = SetBkColor(image.Context(), keyColor);
    StretchBlt(keyMask.Context(), 0, 0, w, h, image.Context(), 0, 0, w0, h0, SRCCOPY);
    SetBkColor(image.Context(), background);
    BitBlt(opaqueMask.Context(), 0, 0, w, h, keyMask.Context(), 0, 0, NOTSRCCOPY);

    BitBlt(work.Context(), 0, 0, w, h, deviceContext, rect.Left, rect.Top, SRCCOPY);
    BitBlt(work.Context(), 0, 0, w, h, keyMask.Context(), 0, 0, SRCAND);
    StretchBlt(image.Context(), 0, 0, w0, h0, opaqueMask.Context(), 0, 0, w, h, SRCAND);
    StretchBlt(work.Context(), 0, 0, w, h, image.Context(), 0, 0, w0, h0, SRCPAINT);
    BitBlt(deviceContext, rect.Left, rect.Top, w, h, work.Context(), 0, 0, SRCCOPY);
}
