#include "platform/BitmapView.h"

#include "platform/TBitmap.h"

ImageView<uint8_t> ViewOfBitmap(TBitmap& image) {
    ImageView<uint8_t> view;
    uint8_t* first = image.ScanLine(0);
    if (!first || image.Width() <= 0) {
        return view;
    }
    view.Top = reinterpret_cast<uint32_t*>(first);
    view.Width = image.Width();
    view.Height = image.Height();
    // One row alone still has a distance to a row below it, the width, so that a reader that
    // checks rows for overlap sees none.
    view.RowStep = view.Height > 1
                       ? (image.ScanLine(1) - first) / static_cast<ptrdiff_t>(sizeof(uint32_t))
                       : view.Width;
    return view;
}
