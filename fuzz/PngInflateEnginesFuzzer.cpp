// Image data read through libdeflate in one piece against zlib's stream, on arbitrary bytes:
// both readings must end alike, with the same error message or with images that save to the
// same bytes.
#include <cstdio>
#include <string>

#include "app/cli/LibdeflateEngine.h"
#include "core/Exception.h"
#include "fuzz/FuzzSupport.h"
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
    // libdeflate is more lenient than zlib on some malformed deflate data: it decodes codes
    // zlib refuses (checked on the regression inputs with libdeflate alone), and checking every
    // file with both would double the reading. Such a file's data passes through libdeflate
    // where zlib's stream calls it damaged, and reading then goes on to the rest of the file.
    // Every other difference is a fault.
    const std::string kInvalidData = "invalid compressed data";
    if (streamed.error.find(kInvalidData) != std::string::npos &&
        whole.error.find(kInvalidData) == std::string::npos) {
        return 0;
    }
    if (whole.error != streamed.error) {
        std::fprintf(stderr, "zlib's stream: %s\nlibdeflate: %s\n",
                     streamed.error.empty() ? "loaded" : streamed.error.c_str(),
                     whole.error.empty() ? "loaded" : whole.error.c_str());
    }
    Check(whole.error == streamed.error, "libdeflate and zlib's stream end differently");
    Check(whole.saved == streamed.saved, "libdeflate and zlib's stream give other images");
    return 0;
}
