// The BMP reader on arbitrary bytes. A file that loads must also save; what was saved must
// load again with the same size and pixel format, and saving that gives the same bytes. A file
// the alpha-mask reader takes is written back, unchanged, as the very bytes it came as.
#include <memory>

#include "app/fix/BmpAlphaMasks.h"
#include "core/Exception.h"
#include "fuzz/FuzzSupport.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"

using fuzzsupport::Bytes;
using fuzzsupport::Check;

namespace {

Bytes SaveBitmap(TBitmap& bitmap) {
    TMemoryStream out;
    bitmap.WriteToStream(out);
    return Bytes(out.Memory(), out.Memory() + out.Size());
}

void LoadBytes(TBitmap& bitmap, const uint8_t* data, size_t size) {
    TMemoryStream in;
    in.Write(data, static_cast<int64_t>(size));
    in.SetPosition(0);
    bitmap.ReadFromStream(in);
}

void CheckAlphaMaskRoundTrip(const uint8_t* data, size_t size) {
    std::unique_ptr<TBitmap> image;
    std::shared_ptr<const BmpFrame> frame;
    if (!ReadAlphaMaskBmp(data, size, image, frame)) {
        return;
    }
    TMemoryStream out;
    WriteAlphaMaskBmp(*image, *frame, out);
    Check(Bytes(out.Memory(), out.Memory() + out.Size()) == Bytes(data, data + size),
          "a BMP with alpha masks is not written back as it was read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckAlphaMaskRoundTrip(data, size);
    TBitmap bitmap;
    try {
        LoadBytes(bitmap, data, size);
    } catch (const Exception&) {
        return 0;
    }
    Bytes saved = SaveBitmap(bitmap);
    TBitmap reloaded;
    try {
        LoadBytes(reloaded, saved.data(), saved.size());
    } catch (const Exception& error) {
        fuzzsupport::FailCheck(("a saved bitmap does not load again: " + error.Message()).c_str());
    }
    Check(reloaded.Width() == bitmap.Width() && reloaded.Height() == bitmap.Height(),
          "a saved bitmap loads again with another size");
    Check(reloaded.PixelFormat() == bitmap.PixelFormat(),
          "a saved bitmap loads again with another pixel format");
    Check(SaveBitmap(reloaded) == saved, "saving a reloaded bitmap gives other bytes");
    return 0;
}
