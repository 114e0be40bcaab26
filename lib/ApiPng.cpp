// A PNG file in memory to a PNG file in memory, by the same per-file fix as qx-alpha's, so the
// bytes are the ones qx-alpha writes for the same file.
#include <cstdlib>
#include <cstring>

#include "app/fix/BytesFix.h"
#include "app/fix/FixMemory.h"
#include "app/fix/MemoryGate.h"
#include "lib/ApiErrors.h"
#include "lib/ApiOptions.h"
#include "platform/TMemoryStream.h"

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Sets the outputs only once the copy exists, so a failure leaves them as qxa_fix_png cleared
// them. An empty result still asks for one byte, since malloc(0) may return null and would pass
// for a lack of memory.
int GiveBytes(const uint8_t* data, size_t size, uint8_t** out, size_t* outSize) {
    // malloc, so that qxa_free is free and a C caller may also release it with free().
    auto* copy = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    if (!copy) {
        return Fail(QXA_ERR_TOO_LARGE, "out of memory");
    }
    std::memcpy(copy, data, size);
    *out = copy;
    *outSize = size;
    return Succeed();
}

int FixPng(const uint8_t* in, size_t inSize, uint8_t** out, size_t* outSize,
           const qxa_options& options) {
    // The length is tested first, so memcmp does not read past an input shorter than the
    // signature.
    if (inSize < sizeof kPngSignature ||
        std::memcmp(in, kPngSignature, sizeof kPngSignature) != 0) {
        return Fail(QXA_ERR_DAMAGED, "not a PNG file: its signature is missing");
    }
    const ImageFormat& png = *FindImageFormat(".png");
    const FixOptions fix = EngineOptions(options);
    // Estimated from the input bytes before they are copied or decoded, so an image over the limit
    // is refused before that memory is spent.
    const uint64_t needs = EstimateFixMemory(png, in, inSize, inSize, fix);
    if (needs > MemoryLimit(options)) {
        return Fail(QXA_ERR_TOO_LARGE,
                    NeedsMoreMemoryReason(needs, MemoryLimit(options), MemoryLimitName(options)));
    }
    TMemoryStream bytes;
    bytes.Write(in, static_cast<int64_t>(inSize));
    TMemoryStream encoded;
    FileResult result;
    result.BytesBefore = inSize;
    FixBytes(png, bytes, fix, encoded, result);
    // An image left as designed also ends here, with QXA_ERR_NOT_ALPHA and no output.
    if (int code = CodeForOutcome(result); code != QXA_OK) {
        return code;
    }
    // A clean file is answered with the caller's own bytes; fixed and recompressed ones take the
    // encoded stream.
    if (result.Outcome == FileOutcome::Clean) {
        return GiveBytes(in, inSize, out, outSize);
    }
    return GiveBytes(encoded.Memory(), static_cast<size_t>(encoded.Size()), out, outSize);
}

}  // namespace

extern "C" QXA_API int qxa_fix_png(const uint8_t* in, size_t inSize, uint8_t** out, size_t* outSize,
                                   const qxa_options* given) {
    // Each pointer is tested by itself because the null check comes later, inside Guarded;
    // whichever one was given is cleared even when the call is then refused.
    if (out) {
        *out = nullptr;
    }
    if (outSize) {
        *outSize = 0;
    }
    return Guarded([&] {
        if (!in || !out || !outSize) {
            return Fail(QXA_ERR_ARGUMENT, "in, out and out_size must not be null");
        }
        qxa_options options;
        std::string message;
        if (!ReadOptions(given, options, message)) {
            return Fail(QXA_ERR_OPTIONS, message);
        }
        return FixPng(in, inSize, out, outSize, options);
    });
}

// Matches the malloc in GiveBytes and GiveText, so a buffer handed out must not come from new.
extern "C" QXA_API void qxa_free(void* p) {
    std::free(p);
}

extern "C" QXA_API const char* qxa_version(void) {
    return QX_VERSION;
}
