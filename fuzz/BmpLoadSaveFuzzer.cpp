// The BMP reader on arbitrary bytes. A file that loads must also save; what was saved must
// load again with the same size and pixel format, and saving that gives the same bytes.
#include "fuzz/FuzzSupport.h"
#include "platform/Exception.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
