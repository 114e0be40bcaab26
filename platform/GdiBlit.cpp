// The platform's block transfer calls, on top of the shared stretch loop.
#include "platform/GdiStretch.h"

bool BitBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t xSrc,
            int32_t ySrc, uint32_t rop) {
    return StretchBetweenContexts(dest, GeometryOf(x, y, width, height, xSrc, ySrc, width, height),
                                  src, rop);
}

bool StretchBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src,
                int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight, uint32_t rop) {
    return StretchBetweenContexts(
        dest, GeometryOf(x, y, width, height, xSrc, ySrc, srcWidth, srcHeight), src, rop);
}

int StretchDIBits(HDC dc, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                  int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight, const void* bits,
                  const BITMAPINFO* info, uint32_t usage, uint32_t rop) {
    DibView source;
    if (!bits || !info || usage != DIB_RGB_COLORS || !ViewOfDescription(*info, bits, source)) {
        return 0;
    }
    StretchGeometry geometry =
        GeometryOf(xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight);
    if (!source.topDown) {
        // The source rectangle of a bottom-up description is measured from its bottom row, as
        // the platform does; the picture itself still stands upright.
        geometry.sourceY.low = source.height - geometry.sourceY.low - geometry.sourceY.count;
    }
    int rows = StretchViewOntoContext(dc, geometry, source, rop, nullptr);
    return rows < 0 ? 0 : rows;
}
