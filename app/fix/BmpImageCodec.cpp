#include "app/fix/BmpImageCodec.h"

#include <endian.h>

#include <string>

#include "app/fix/BmpAlphaMasks.h"
#include "core/Exception.h"
#include "core/ImageView.h"
#include "platform/BitmapView.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"

namespace {

// Many programs write opaque 32-bit pictures with the fourth byte left 0. Taken as alpha, that
// would make every pixel transparent and the fill colour would paint over the whole picture,
// so an image without a single non-zero fourth byte is not treated as having alpha at all.
// The rows come from one look-up of the image: each call on the bitmap would take the drawing
// layer's handle table, which is shared by every worker thread.
bool CarriesAlpha(TBitmap& image) {
    const ImageView<uint8_t> grid = ViewOfBitmap(image);
    for (int32_t y = 0; y < grid.Height; ++y) {
        const uint32_t* row = grid.Row(y);
        for (int32_t x = 0; x < grid.Width; ++x) {
            if ((le32toh(row[x]) >> 24) != 0) {
                return true;
            }
        }
    }
    return false;
}

// Why a BMP that was read is not one the tool works on; empty when it is.
std::string UnusableReason(TBitmap& image) {
    if (image.PixelFormat() != TPixelFormat::pf32bit) {
        if (image.BitCount() == 32) {
            return "32-bit BMP with colour masks";
        }
        return "BMP with " + std::to_string(image.BitCount()) + " bits per pixel, not 32";
    }
    if (!CarriesAlpha(image)) {
        return "32-bit BMP without alpha (every fourth byte is 0)";
    }
    return {};
}

}  // namespace

DecodedImage DecodeBmpImage(TMemoryStream& bytes, const BmpDecodeOptions& options,
                            FileResult& result) {
    DecodedImage decoded;
    auto image = std::make_unique<TBitmap>();
    if (options.AlphaMasks && ReadAlphaMaskBmp(bytes.Memory(), static_cast<size_t>(bytes.Size()),
                                               image, decoded.KeptBmpFrame)) {
        bytes.Clear();
        if (!CarriesAlpha(*image)) {
            result.Outcome = FileOutcome::LeftAsDesigned;
            result.Reason = "32-bit BMP without alpha (every fourth byte is 0)";
            decoded.KeptBmpFrame.reset();
            return decoded;
        }
        decoded.Image = std::move(image);
        return decoded;
    }
    try {
        bytes.SetPosition(0);
        image->ReadFromStream(bytes);
        bytes.Clear();
    } catch (const Exception& error) {
        result.Outcome = FileOutcome::Damaged;
        result.Reason = error.Message();
        return decoded;
    }
    std::string reason = UnusableReason(*image);
    if (!reason.empty()) {
        result.Outcome = FileOutcome::LeftAsDesigned;
        result.Reason = std::move(reason);
        return decoded;
    }
    decoded.Image = std::move(image);
    return decoded;
}

DecodedImage DecodeBmpImage(TMemoryStream& bytes, FileResult& result) {
    return DecodeBmpImage(bytes, BmpDecodeOptions{}, result);
}

void EncodeBmpImage(TBitmap& image, TMemoryStream& out) {
    image.WriteToStream(out);
}

void EncodeBmpImage(DecodedImage& decoded, TMemoryStream& out) {
    if (decoded.KeptBmpFrame) {
        WriteAlphaMaskBmp(*decoded.Image, *decoded.KeptBmpFrame, out);
        return;
    }
    EncodeBmpImage(*decoded.Image, out);
}
