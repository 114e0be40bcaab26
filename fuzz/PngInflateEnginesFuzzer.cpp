// Image data read through libdeflate in one piece against zlib's stream, on arbitrary bytes:
// both readings must end alike, with the same error message or with images that save to the
// same bytes.
#include <string>

#include "app/cli/LibdeflateEngine.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Exception.h"
#include "platform/TMemoryStream.h"
#include "png/PngCodecRegistration.h"
#include "png/TPNGObject.h"

using fuzzsupport::Bytes;
using fuzzsupport::Check;

namespace {

struct Reading {
    std::string error;  // empty when the image loaded
    Bytes saved;        // what the loaded image saves to
};

Reading Read(const uint8_t* data, size_t size, TInflateEngine* engine) {
    TPNGObject image;
    image.InflateEngine = engine;
    TMemoryStream in;
    in.Write(data, static_cast<int64_t>(size));
    in.SetPosition(0);
    Reading reading;
    try {
        image.ReadFromStream(in);
    } catch (const Exception& error) {
        reading.error = "refused: " + error.Message();
        return reading;
    }
    TMemoryStream out;
    image.WriteToStream(out);
    reading.saved.assign(out.Memory(), out.Memory() + out.Size());
    return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TPngCodecRegistration codec;
    static LibdeflateEngine libdeflate;

    const Reading streamed = Read(data, size, nullptr);
    const Reading whole = Read(data, size, &libdeflate);
    Check(whole.error == streamed.error, "libdeflate and zlib's stream end differently");
    Check(whole.saved == streamed.saved, "libdeflate and zlib's stream give other images");
    return 0;
}
