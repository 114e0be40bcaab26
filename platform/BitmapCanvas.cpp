#include "platform/BitmapCanvas.h"

#include "platform/GdiObjects.h"
#include "platform/TBitmap.h"

namespace {

// A canvas over its own memory context. The bitmap's handle changes whenever the bitmap is
// resized, converted or given another handle, so the context is brought up to date each time
// somebody asks for it instead of once.
class BitmapCanvas : public TCanvas {
public:
    explicit BitmapCanvas(TBitmap& bitmap) : bitmap_(bitmap), dc_(CreateCompatibleDC(nullptr)) {
        SetHandle(dc_);
    }
    ~BitmapCanvas() override { DeleteDC(dc_); }

    HDC Handle() override {
        HBITMAP current = bitmap_.Handle();
        GdiDC* context = LookupDC(dc_);
        if (context && context->selected != current) {
            if (current) {
                SelectObject(dc_, current);
            } else {
                DeselectBitmap(dc_);
            }
        }
        return dc_;
    }

private:
    TBitmap& bitmap_;
    HDC dc_;
};

}  // namespace

std::unique_ptr<TCanvas> MakeBitmapCanvas(TBitmap& bitmap) {
    return std::make_unique<BitmapCanvas>(bitmap);
}
