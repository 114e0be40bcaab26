#include "PipelineFixtures.h"

#include "png/PngCodecRegistration.h"

namespace pipelinefixtures {

using testsupport::Bytes;

void PutLittle(Bytes& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

Bytes EdgeBmp() {
    Bytes out = {'B', 'M'};
    PutLittle(out, 54 + 48, 4);
    PutLittle(out, 0, 4);
    PutLittle(out, 54, 4);
    for (uint32_t field : {40u, 4u, 3u}) {
        PutLittle(out, field, 4);
    }
    PutLittle(out, 1, 2);
    PutLittle(out, 32, 2);
    for (uint32_t field : {0u, 48u, 2835u, 2835u, 0u, 0u}) {
        PutLittle(out, field, 4);
    }
    for (uint8_t alpha : {0, 100, 255, 255, 0, 0, 200, 255, 30, 0, 0, 255}) {
        out.insert(out.end(), {40, 90, 200, alpha});
    }
    return out;
}

PipelineControls FillingControls() {
    PipelineControls controls;
    controls.AlphaText = "128";
    controls.ColorFillChecked = true;
    controls.ColorFillText = "$FF00FF";
    return controls;
}

void EnsurePngCodec() {
    static TPngCodecRegistration codec;
}

}  // namespace pipelinefixtures
