/*
 * Keeps a bitmap's pixels in a drawing-layer object that is reached only through an owned handle,
 * and looks that object up afresh for each query. Operations that change the image first build or
 * check the new pixels and then hand them to one replacement routine, so a failure while building
 * leaves the old image in place. That routine deletes the old handle and the cached palette and
 * zeroes the remembered empty size. The file details kept for writing are not its concern, so
 * loading, copying and handle changes set them afterwards. While there is no handle, the
 * remembered width, height and format answer the queries and shape the next image.
 */
#include "platform/TBitmap.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/Exception.h"
#include "platform/BitmapCanvas.h"
#include "platform/BmpPixelFormats.h"
#include "platform/BmpReader.h"
#include "platform/BmpWriter.h"
#include "platform/GdiObjects.h"

namespace {

// Never returns, so callers may dereference their pointer right after the null check that leads
// here.
[[noreturn]] void RefuseSize(int32_t width, int32_t height) {
    throw EInvalidGraphic("Cannot make a bitmap of " + std::to_string(width) + " x " +
                          std::to_string(height) + " pixels");
}

// Copies the part both bitmaps share, anchored at the top-left corner.
void CopyOverlap(const GdiBitmap& from, GdiBitmap& to) {
    int32_t rows = std::min(from.height, to.height);
    size_t bits = static_cast<size_t>(std::min(from.width, to.width)) * from.bitCount;
    size_t wholeBytes = bits / 8;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* source = from.Row(y);
        uint8_t* target = to.Row(y);
        std::memcpy(target, source, wholeBytes);
        if (bits % 8) {
            // Indexed rows can end inside a byte; keep the white pixels after the overlap.
            uint8_t keep = static_cast<uint8_t>(0xFF >> (bits % 8));
            // Pixels fill a byte from its high bits down. With 5 shared pixels at 1 bit each, bits
            // is 5, wholeBytes is 0 and keep is 0x07: the top five bits come from the source, the
            // low three stay as the target had them.
            target[wholeBytes] =
                static_cast<uint8_t>((source[wholeBytes] & ~keep) | (target[wholeBytes] & keep));
        }
    }
}

std::unique_ptr<GdiBitmap> CopyOfBitmap(const GdiBitmap& source) {
    auto copy = MakeBitmapLike(source, source.width, source.height);
    if (!copy) {
        RefuseSize(source.width, source.height);
    }
    // One block copy is enough only because the copy has the same size, stride and row order as
    // the source.
    std::memcpy(copy->bits.get(), source.bits.get(),
                source.stride * static_cast<size_t>(source.height));
    return copy;
}

}  // namespace

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
    // The canvas's device context may still have the pixels selected; it goes first.
    canvas_.reset();
    if (handle_) {
        DeleteObject(handle_);
    }
    if (palette_) {
        DeleteObject(palette_);
    }
}

// The pointer is good only until the handle is replaced, because replacing deletes the object
// behind it.
GdiBitmap* TBitmap::Image() const {
    return handle_ ? LookupBitmap(handle_) : nullptr;
}

// Takes ownership of the handle. Passing the one already held does not delete it, but still drops
// the palette and the remembered size.
void TBitmap::ReplaceHandle(HBITMAP handle) {
    if (handle_ && handle_ != handle) {
        DeleteObject(handle_);
    }
    handle_ = handle;
    if (palette_) {
        DeleteObject(palette_);
        palette_ = nullptr;
    }
    emptyWidth_ = 0;
    emptyHeight_ = 0;
}

void TBitmap::ReplaceImage(std::unique_ptr<GdiBitmap> image) {
    ReplaceHandle(image ? RegisterBitmap(std::move(image)) : nullptr);
}

int32_t TBitmap::Width() const {
    const GdiBitmap* image = Image();
    return image ? image->width : emptyWidth_;
}

int32_t TBitmap::Height() const {
    const GdiBitmap* image = Image();
    return image ? image->height : emptyHeight_;
}

// Negative sides count as 0. An 8 x 4 image set to width 0 loses its pixels but remembers 0 x 4
// and its format; setting the width to 10 then calls this with 10 and 4 and makes a new white
// image of that format.
void TBitmap::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == Width() && height == Height()) {
        return;
    }
    const GdiBitmap* current = Image();
    if (width == 0 || height == 0) {
        if (current) {
            TPixelFormat format = PixelFormatOf(*current);
            // The remembered format is never pfCustom, which names no layout a new image could be
            // made in.
            emptyFormat_ = format == TPixelFormat::pfCustom ? TPixelFormat::pfDevice : format;
            ReplaceImage(nullptr);
        }
        // Must follow ReplaceImage, which sets both remembered sides to 0.
        emptyWidth_ = width;
        emptyHeight_ = height;
        return;
    }
    auto resized = current ? MakeBitmapLike(*current, width, height)
                           : MakeBitmapOfFormat(width, height, emptyFormat_, false);
    if (!resized) {
        RefuseSize(width, height);
    }
    // The whole image is whitened before the overlap is copied, so whatever the old pixels do not
    // cover stays white.
    FillWithWhite(*resized);
    if (current) {
        CopyOverlap(*current, *resized);
    }
    // Deletes the object current points to, so the overlap has to be copied before this.
    ReplaceImage(std::move(resized));
}

TPixelFormat TBitmap::PixelFormat() const {
    const GdiBitmap* image = Image();
    return image ? PixelFormatOf(*image) : emptyFormat_;
}

// On an empty bitmap the format is only remembered, pfDevice included, and used when SetSize makes
// the image.
void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == TPixelFormat::pfCustom) {
        throw EInvalidGraphic("Invalid pixel format");
    }
    const GdiBitmap* current = Image();
    if (!current) {
        emptyFormat_ = format;
        return;
    }
    // The screen is a 32-bit device, so its own format is the 32-bit one.
    TPixelFormat target = format == TPixelFormat::pfDevice ? TPixelFormat::pf32bit : format;
    if (PixelFormatOf(*current) == target) {
        return;
    }
    auto converted = ConvertPixelFormat(*current, target);
    if (!converted) {
        RefuseSize(current->width, current->height);
    }
    if (converted->bitCount <= 8) {
        // Indexed pixels carry their own table; the file's optional one no longer applies.
        fileInfo_.colorTable.clear();
    }
    ReplaceImage(std::move(converted));
}

bool TBitmap::IsTopDown() const {
    const GdiBitmap* image = Image();
    return image && image->topDown;
}

uint16_t TBitmap::BitCount() const {
    const GdiBitmap* image = Image();
    return image ? image->bitCount : 0;
}

uint32_t TBitmap::Compression() const {
    const GdiBitmap* image = Image();
    return image ? image->compression : BI_RGB;
}

uint8_t* TBitmap::ScanLine(int32_t row) {
    GdiBitmap* image = Image();
    if (!image || row < 0 || row >= image->height) {
        return nullptr;
    }
    return image->Row(row);
}

const uint8_t* TBitmap::ScanLine(int32_t row) const {
    // Casting const away is harmless here, since the other overload only computes an address and
    // modifies no member.
    return const_cast<TBitmap*>(this)->ScanLine(row);
}

void TBitmap::ReadFromStream(TStream& stream) {
    // Reading finishes before any member changes; if it throws, the old image and file details
    // remain.
    BmpImage image = ReadBmpFile(stream);
    ReplaceImage(std::move(image.bitmap));
    fileInfo_ = std::move(image.info);
}

void TBitmap::WriteToStream(TStream& stream) {
    const GdiBitmap* image = Image();
    if (!image) {
        throw EInvalidGraphic("Cannot write an empty bitmap");
    }
    WriteBmpFile(stream, *image, fileInfo_);
}

void TBitmap::SetHandle(HBITMAP handle) {
    if (handle == handle_) {
        return;
    }
    // Checked before the old image is deleted, so a bad handle changes nothing. Null passes and
    // empties the bitmap.
    if (handle && !LookupBitmap(handle)) {
        throw EInvalidGraphic("Invalid bitmap handle");
    }
    ReplaceHandle(handle);
    fileInfo_ = TBmpFileInfo{};
}

HBITMAP TBitmap::ReleaseHandle() {
    HBITMAP handle = handle_;
    // Cleared first so that ReplaceHandle finds nothing to delete and the caller receives a live
    // handle.
    handle_ = nullptr;
    ReplaceHandle(nullptr);
    fileInfo_ = TBmpFileInfo{};
    return handle;
}

TColor TBitmap::TransparentColor() const {
    if (transparentColorSet_) {
        return transparentColor_;
    }
    const GdiBitmap* image = Image();
    if (!image) {
        return 0;
    }
    // Rows count from the top, so height - 1 is the bottom row whichever way the rows lie in
    // memory.
    RGBQUAD color = ReadPixelColor(*image, image->Row(image->height - 1), 0);
    return static_cast<TColor>(RGB(color.rgbRed, color.rgbGreen, color.rgbBlue));
}

void TBitmap::SetTransparentColor(TColor color) {
    transparentColor_ = color;
    transparentColorSet_ = true;
}

TCanvas& TBitmap::Canvas() {
    if (!canvas_) {
        // Made once and kept until the destructor, so the returned reference outlives changes of
        // image.
        canvas_ = MakeBitmapCanvas(*this);
    }
    return *canvas_;
}

void TBitmap::CopyFrom(const TBitmap& source) {
    const GdiBitmap* image = source.Image();
    // Both the pixels and the file details are copied before this bitmap is touched, so running
    // out of memory leaves it as it was.
    std::unique_ptr<GdiBitmap> copy = image ? CopyOfBitmap(*image) : nullptr;
    TBmpFileInfo info = source.fileInfo_;
    ReplaceImage(std::move(copy));
    fileInfo_ = std::move(info);
    // Set after ReplaceImage, which would otherwise zero them.
    emptyWidth_ = source.emptyWidth_;
    emptyHeight_ = source.emptyHeight_;
    emptyFormat_ = source.emptyFormat_;
    transparent_ = source.transparent_;
    transparentColorSet_ = source.transparentColorSet_;
    transparentColor_ = source.transparentColor_;
}

void TBitmap::ReplaceWith(TPersistent* source) {
    if (source == this) {
        return;
    }
    if (!source) {
        // As with the platform's bitmap, assigning nothing empties the bitmap.
        ReplaceImage(nullptr);
        fileInfo_ = TBmpFileInfo{};
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
        CopyFrom(*bitmap);
        return;
    }
    TGraphic::ReplaceWith(source);
}

// Goes through the destination's ReplaceWith, so its check for copying a bitmap onto itself
// applies here too.
void TBitmap::CopyInto(TPersistent* destination) {
    if (auto* bitmap = dynamic_cast<TBitmap*>(destination)) {
        bitmap->ReplaceWith(this);
        return;
    }
    TGraphic::CopyInto(destination);
}
