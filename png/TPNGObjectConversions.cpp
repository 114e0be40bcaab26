#include "png/PngExceptions.h"
#include "png/TPNGObject.h"

// Placeholders until the conversions between images and bitmaps are in place.

void TPNGObject::ReplaceWith(TPersistent* source) {
    if (!source) {
        DiscardChunks();
        return;
    }
    TGraphic::ReplaceWith(source);
}

void TPNGObject::CopyInto(TPersistent* destination) {
    TGraphic::CopyInto(destination);
}

void TPNGObject::CopyImageFrom(const TPNGObject&) {}

void TPNGObject::LoadFromBitmapHandle(HBITMAP, bool, TColor) {}

void TPNGObject::AddAlphaChannel() {}

void TPNGObject::ChangeWidth(int32_t) {
    RaiseCodecError<EPngError>(kPngErrorCannotResize);
}

void TPNGObject::ChangeHeight(int32_t) {
    RaiseCodecError<EPngError>(kPngErrorCannotResize);
}

TTransparencyKind TPNGObject::TransparencyKind() const {
    return tkNone;
}

bool TPNGObject::IsTransparent() const {
    return TransparencyKind() != tkNone;
}

COLORREF TPNGObject::ImageKeyColor() const {
    return 0;
}
