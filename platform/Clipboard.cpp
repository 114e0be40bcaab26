#include "platform/Clipboard.h"

namespace {

// What the clipboard holds. Handles put on it belong to it until they are replaced, or until
// its thread ends.
struct ClipboardContent {
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;

    ClipboardContent() = default;
    ClipboardContent(const ClipboardContent&) = delete;
    ClipboardContent& operator=(const ClipboardContent&) = delete;
    ~ClipboardContent() {
        if (bitmap) {
            DeleteObject(bitmap);
        }
        if (palette) {
            DeleteObject(palette);
        }
    }
};

ClipboardContent& Content() {
    thread_local ClipboardContent content;
    return content;
}

}  // namespace

void ClipboardSetBitmap(HBITMAP bitmap, HPALETTE palette) {
    ClipboardContent& content = Content();
    // Setting a handle the clipboard already holds must not delete it.
    if (content.bitmap && content.bitmap != bitmap) {
        DeleteObject(content.bitmap);
    }
    if (content.palette && content.palette != palette) {
        DeleteObject(content.palette);
    }
    content.bitmap = bitmap;
    content.palette = palette;
}

HBITMAP ClipboardBitmap() {
    return Content().bitmap;
}

HPALETTE ClipboardPalette() {
    return Content().palette;
}

void ClipboardClear() {
    ClipboardSetBitmap(nullptr, nullptr);
}
