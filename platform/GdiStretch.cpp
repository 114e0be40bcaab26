/*
 * Copies a stretched rectangle of pixels from one bitmap into another. Both entry points look up
 * the bitmaps behind their handles and refuse unknown operations, then build a source snapshot and
 * a pixel translator for one shared loop. Index pairs are worked out per axis first, so clipping,
 * mirroring and sampling are settled before a pixel is read; each pair is then read, tested
 * against the key, translated, combined and written. The translator refers to the snapshot's view,
 * so the snapshot must outlive it.
 */
#include "platform/GdiStretch.h"

#include "platform/BitmapView.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Both entry points ask this first, because ApplyRop treats a code it does not recognise as a
// plain copy.
bool IsKnownRop(uint32_t rop) {
    return rop == SRCCOPY || rop == NOTSRCCOPY || rop == SRCAND || rop == SRCPAINT;
}

uint32_t ApplyRop(uint32_t rop, uint32_t source, uint32_t dest, uint32_t valueMask) {
    switch (rop) {
        case NOTSRCCOPY:
            // Inverting sets the bits above the pixel's width too, so they are cut off: with a
            // mask of 0xFF, 0x0F becomes 0xF0, not 0xFFFFFFF0.
            return ~source & valueMask;
        case SRCAND:
            return source & dest;
        case SRCPAINT:
            return source | dest;
        default:
            return source;
    }
}

// Pairs of (destination index, source index) along one axis, for the destination pixels that
// lie inside the destination bitmap and show a pixel inside the source bitmap.
std::vector<std::pair<int32_t, int32_t>> MapAxis(const Span& dest, int64_t destLimit,
                                                 const Span& source, int64_t sourceLimit,
                                                 bool mirror) {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    if (dest.count <= 0 || source.count <= 0) {
        return pairs;
    }
    // Clips to the destination by moving the loop's bounds: low -3, count 10 and limit 5 give i
    // from 3 to 7, which are pixels 0 to 4.
    int64_t first = std::max<int64_t>(0, -dest.low);
    int64_t last = std::min<int64_t>(dest.count, destLimit - dest.low);
    for (int64_t i = first; i < last; ++i) {
        // i counts from the unclipped start of the span, so clipping does not shift which source
        // pixel a position shows.
        int64_t j = SampleIndex(dest.count, source.count, i);
        int64_t s = source.low + (mirror ? source.count - 1 - j : j);
        if (s >= 0 && s < sourceLimit) {
            pairs.emplace_back(static_cast<int32_t>(dest.low + i), static_cast<int32_t>(s));
        }
    }
    return pairs;
}

// Turns a source pixel value into a destination pixel value.
class PixelTranslator {
public:
    // kMonoToColour needs SetMonoColours and kColourToMono needs SetWhiteColour before the first
    // Translate; otherwise their values are still 0.
    enum class Kind { kSameLayout, kMonoToColour, kColourToMono, kColour };

    PixelTranslator(const DibView& source, const DibView& dest, Kind kind)
        : source_(source), kind_(kind), encoder_(dest) {}

    // Monochrome source: the colours its 0 and 1 bits stand for.
    void SetMonoColours(COLORREF zero, COLORREF one) {
        // Encoded once here, so that translating a monochrome pixel is only a choice between two
        // ready values.
        zero_ = encoder_.ValueOf(ColorWordOfColorRef(zero));
        one_ = encoder_.ValueOf(ColorWordOfColorRef(one));
    }

    // Monochrome destination: the colour that becomes 1. It is compared as the source's own
    // layout would store it, so a source of few colours matches its nearest colour.
    void SetWhiteColour(COLORREF colour) {
        PixelValueEncoder sourceEncoder(source_);
        white_ = ColorWordOfValue(source_, sourceEncoder.ValueOf(ColorWordOfColorRef(colour))) &
                 0xFFFFFF;
    }

    uint32_t Translate(uint32_t value) {
        switch (kind_) {
            case Kind::kSameLayout:
                return value;
            case Kind::kMonoToColour:
                return value ? one_ : zero_;
            case Kind::kColourToMono:
                // The top byte is masked off here as it is in white_, so only the three colour
                // bytes decide the match.
                return (ColorWordOfValue(source_, value) & 0xFFFFFF) == white_ ? 1 : 0;
            default:
                return encoder_.ValueOf(ColorWordOfValue(source_, value));
        }
    }

private:
    const DibView& source_;
    Kind kind_;
    PixelValueEncoder encoder_;
    uint32_t zero_ = 0, one_ = 0, white_ = 0;
};

// A source that shares its memory with the destination is read from a copy, so that
// overlapping rectangles see the pixels as they were before the transfer.
class SourceSnapshot {
public:
    SourceSnapshot(const DibView& source, const DibView& dest) : view_(source) {
        if (Overlaps(source, dest)) {
            // The whole bitmap is copied, not just the rectangle, so stride and row positions in
            // the view hold for the copy as well.
            size_t bytes = source.stride * static_cast<size_t>(source.height);
            copy_.assign(source.bits, source.bits + bytes);
            view_.bits = copy_.data();
        }
    }
    const DibView& View() const { return view_; }

private:
    static bool Overlaps(const DibView& a, const DibView& b) {
        auto aLow = reinterpret_cast<uintptr_t>(a.bits);
        auto bLow = reinterpret_cast<uintptr_t>(b.bits);
        uintptr_t aHigh = aLow + a.stride * static_cast<size_t>(a.height);
        uintptr_t bHigh = bLow + b.stride * static_cast<size_t>(b.height);
        // The ranges exclude their ends, so buffers that merely touch, such as 100 to 200 and 200
        // to 300, do not overlap.
        return aLow < bHigh && bLow < aHigh;
    }

    DibView view_;
    std::vector<uint8_t> copy_;
};

int TransferPixels(const DibView& dest, const StretchGeometry& geometry, const DibView& source,
                   PixelTranslator& translator, uint32_t rop, const uint32_t* key) {
    auto columns =
        MapAxis(geometry.destX, dest.width, geometry.sourceX, source.width, geometry.mirrorX);
    auto rows =
        MapAxis(geometry.destY, dest.height, geometry.sourceY, source.height, geometry.mirrorY);
    // Without this, the row count would be returned although no pixel lies inside both bitmaps.
    if (columns.empty()) {
        return 0;
    }
    uint32_t valueMask = dest.ValueMask();
    for (const auto& [destY, sourceY] : rows) {
        uint8_t* destRow = dest.Row(destY);
        const uint8_t* sourceRow = source.Row(sourceY);
        for (const auto& [destX, sourceX] : columns) {
            uint32_t value = ReadPixelValue(source, sourceRow, sourceX);
            // The key is compared with the source's colour before translation. A row still counts
            // as written when all its pixels match the key.
            if (key && (ColorWordOfValue(source, value) & 0xFFFFFF) == *key) {
                continue;
            }
            uint32_t translated = translator.Translate(value);
            // A plain copy ignores the old value, so the read is saved.
            uint32_t old = rop == SRCCOPY ? 0 : ReadPixelValue(dest, destRow, destX);
            WritePixelValue(dest, destRow, destX, ApplyRop(rop, translated, old, valueMask));
        }
    }
    return static_cast<int>(rows.size());
}

GdiBitmap* SelectedBitmap(GdiDC* dc) {
    return dc ? LookupBitmap(dc->selected) : nullptr;
}

}  // namespace

Span SpanOf(int64_t start, int64_t extent) {
    // Start 10 with extent -4 becomes low 6, count 4: pixels 6 to 9.
    return extent < 0 ? Span{start + extent, -extent} : Span{start, extent};
}

StretchGeometry GeometryOf(int64_t x, int64_t y, int64_t width, int64_t height, int64_t xSrc,
                           int64_t ySrc, int64_t srcWidth, int64_t srcHeight) {
    StretchGeometry g;
    g.destX = SpanOf(x, width);
    g.destY = SpanOf(y, height);
    g.sourceX = SpanOf(xSrc, srcWidth);
    g.sourceY = SpanOf(ySrc, srcHeight);
    // Two negative extents cancel out, and the picture is not mirrored.
    g.mirrorX = (width < 0) != (srcWidth < 0);
    g.mirrorY = (height < 0) != (srcHeight < 0);
    return g;
}

// destCount must be above zero, which MapAxis ensures. Shrinking 5 to 2 picks source pixels 0 and
// 3; enlarging 2 to 5 gives 0, 0, 0, 1, 1, so pixels 0 and 3 get their own values back.
int64_t SampleIndex(int64_t destCount, int64_t sourceCount, int64_t i) {
    if (destCount >= sourceCount) {
        return i * sourceCount / destCount;
    }
    return (i * sourceCount + destCount - 1) / destCount;
}

int StretchViewOntoContext(HDC dc, const StretchGeometry& geometry, const DibView& source,
                           uint32_t rop, const uint32_t* key) {
    GdiDC* context = LookupDC(dc);
    GdiBitmap* bitmap = SelectedBitmap(context);
    if (!bitmap || !IsKnownRop(rop)) {
        return -1;
    }
    DibView dest = ViewOfBitmap(*bitmap);
    SourceSnapshot snapshot(source, dest);
    using Kind = PixelTranslator::Kind;
    // A monochrome destination is tested first, so even a monochrome source is matched by colour
    // here, whereas StretchBetweenContexts copies its bits unchanged.
    Kind kind = dest.bitCount == 1              ? Kind::kColourToMono
                : source.SharesLayoutWith(dest) ? Kind::kSameLayout
                                                : Kind::kColour;
    PixelTranslator translator(snapshot.View(), dest, kind);
    if (kind == Kind::kColourToMono) {
        translator.SetWhiteColour(context->bkColor);
    }
    return TransferPixels(dest, geometry, snapshot.View(), translator, rop, key);
}

bool StretchBetweenContexts(HDC destHandle, const StretchGeometry& geometry, HDC sourceHandle,
                            uint32_t rop) {
    GdiDC* destContext = LookupDC(destHandle);
    GdiDC* sourceContext = LookupDC(sourceHandle);
    GdiBitmap* destBitmap = SelectedBitmap(destContext);
    GdiBitmap* sourceBitmap = SelectedBitmap(sourceContext);
    if (!destBitmap || !sourceBitmap || !IsKnownRop(rop)) {
        return false;
    }
    DibView dest = ViewOfBitmap(*destBitmap);
    // Both handles may name the same context, as when a picture is moved within its own bitmap;
    // the snapshot then holds the old pixels.
    SourceSnapshot snapshot(ViewOfBitmap(*sourceBitmap), dest);
    const DibView& source = snapshot.View();
    using Kind = PixelTranslator::Kind;
    bool monoSource = source.bitCount == 1;
    bool monoDest = dest.bitCount == 1;
    Kind kind = monoSource && monoDest          ? Kind::kSameLayout
                : monoDest                      ? Kind::kColourToMono
                : monoSource                    ? Kind::kMonoToColour
                : source.SharesLayoutWith(dest) ? Kind::kSameLayout
                                                : Kind::kColour;
    PixelTranslator translator(source, dest, kind);
    if (kind == Kind::kColourToMono) {
        translator.SetWhiteColour(sourceContext->bkColor);
    } else if (kind == Kind::kMonoToColour) {
        translator.SetMonoColours(destContext->textColor, destContext->bkColor);
    }
    // The row count is dropped: a transfer clipped away entirely still succeeds.
    TransferPixels(dest, geometry, source, translator, rop, nullptr);
    return true;
}
