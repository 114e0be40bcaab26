// The PNG reader on arbitrary bytes. A stream that loads must also save, and what was saved
// must load again into an image of the same size whose next save gives the same bytes: the
// encoder and the decoder agree on everything the image object holds.
#include "core/Exception.h"
#include "fuzz/FuzzSupport.h"
#include "platform/TMemoryStream.h"
#include "png/PngCodecRegistration.h"
#include "png/TPNGObject.h"

using fuzzsupport::Bytes;
using fuzzsupport::Check;

namespace {

Bytes SaveImage(TPNGObject& image) {
    TMemoryStream out;
    image.WriteToStream(out);
    return Bytes(out.Memory(), out.Memory() + out.Size());
}

void LoadBytes(TPNGObject& image, const Bytes& bytes) {
    TMemoryStream in;
    in.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    in.SetPosition(0);
    image.ReadFromStream(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TPngCodecRegistration codec;

    TPNGObject image;
    try {
        LoadBytes(image, Bytes(data, data + size));
    } catch (const Exception&) {
        // A codec error is the expected end of a damaged stream.
        return 0;
    }
    Bytes saved = SaveImage(image);
    TPNGObject reloaded;
    try {
        LoadBytes(reloaded, saved);
    } catch (const Exception& error) {
        fuzzsupport::FailCheck(("a saved image does not load again: " + error.Message()).c_str());
    }
    Check(reloaded.WidthInPixels() == image.WidthInPixels() &&
              reloaded.HeightInPixels() == image.HeightInPixels(),
          "a saved image loads again with another size");
    Check(SaveImage(reloaded) == saved, "saving a reloaded image gives other bytes");
    return 0;
}
