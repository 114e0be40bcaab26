// Fixtures the pipeline tests share: a small BMP the filter changes, options that change it,
// and the PNG codec registered once per test program.
#pragma once

#include <cstdint>

#include "app/PipelineControls.h"
#include "support/TestSupport.h"

namespace pipelinefixtures {

// A 4 x 3 bottom-up 32-bit BMP whose alpha runs from clear through faint to opaque, so the
// filter at threshold 128 with a fill colour changes it.
// Offsets: 0 signature, 2 file size, 10 data offset, 14 header size, 18 width, 22 height,
// 26 planes, 28 bit count, 30 compression, 46 colours used, 54 pixels.
testsupport::Bytes EdgeBmp();

// Threshold 128 and a magenta fill: every fixture above comes out different from how it went in.
PipelineControls FillingControls();

void EnsurePngCodec();

}  // namespace pipelinefixtures
