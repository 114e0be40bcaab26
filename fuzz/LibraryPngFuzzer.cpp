// The library's in-memory PNG call on arbitrary bytes, as a program embedding it would make it:
// the first byte picks the options, the rest is the file. Whatever the bytes, the call returns
// a code without crashing, gives output exactly when it succeeds, and what it gives is a PNG
// that the same call takes again.
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "qxalpha.h"

using fuzzsupport::Check;

namespace {

// Bits 0-1 pick the edge mode, bits 2-3 the effort (0-3: effort 4's thorough search is too
// slow for a fuzzer's pace), bit 4 a threshold, bit 5 a fill colour, bit 6 RGBA output.
qxa_options OptionsFromByte(uint8_t choice) {
    qxa_options options;
    qxa_default_options(&options);
    options.edges = (choice & 0x03) % 3;
    options.effort = (choice >> 2) & 0x03;
    options.threshold = (choice & 0x10) != 0 ? 128 : 0;
    options.fill = (choice & 0x20) != 0 ? 0x4080FF : -1;
    options.keep_rgba = (choice & 0x40) != 0;
    options.memory_limit = uint64_t{512} << 20;
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const qxa_options options = OptionsFromByte(data[0]);
    uint8_t* out = nullptr;
    size_t outSize = 0;
    const int code = qxa_fix_png(data + 1, size - 1, &out, &outSize, &options);
    Check((code == QXA_OK) == (out != nullptr), "output is given exactly on success");
    if (code != QXA_OK) {
        Check(outSize == 0, "a failure gives no size");
        return 0;
    }
    uint8_t* again = nullptr;
    size_t againSize = 0;
    const int second = qxa_fix_png(out, outSize, &again, &againSize, &options);
    Check(second == QXA_OK, "the library refuses the PNG it wrote");
    qxa_free(again);
    qxa_free(out);
    return 0;
}
