/*
 * Builds the input picture and the options the pipeline tests feed to the filter, and keeps one
 * codec registration alive until the program ends.
 */
#include "PipelineFixtures.h"

#include "png/PngCodecRegistration.h"
#include "support/BmpFile.h"

namespace pipelinefixtures {

using testsupport::BmpFile;
using testsupport::Bytes;

Bytes EdgeBmp() {
    BmpFile file;
    file.width = 4;
    file.height = 3;
    file.xPelsPerMeter = 2835;
    for (uint8_t alpha : {0, 100, 255, 255, 0, 0, 200, 255, 30, 0, 0, 255}) {
        file.pixels.insert(file.pixels.end(), {40, 90, 200, alpha});
    }
    return file.Build();
}

PipelineControls FillingControls() {
    PipelineControls controls;
    controls.AlphaText = "128";
    controls.ColorFillChecked = true;
    controls.ColorFillText = "$FF00FF";
    return controls;
}

void EnsurePngCodec() {
    // A function-local static is constructed on the first call only, so calling this from every
    // SetUp is harmless.
    static TPngCodecRegistration codec;
}

}  // namespace pipelinefixtures
