// Figure 3, filter: FilterAlphaEdges over a 4096 x 4096 32-bit image with the edges of the
// generated sprite, against memcpy of the same buffer, the bound set by memory bandwidth.
// Reported in GB/s of image and as time filter/memcpy. The filter changes only the colour of
// transparent pixels and never their alpha, so every iteration does the same work.
// Figure 6, mip edge mode: FilterAlphaEdgesMip on the same image against FilterAlphaEdges
// with the window's defaults and with a fill colour, as time mip/ring.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchInputs.h"
#include "BenchRegistry.h"
#include "LibpngCodec.h"
#include "PairedTiming.h"
#include "filter/FilterAlphaEdges.h"
#include "filter/FilterAlphaEdgesMip.h"
#include "platform/TBitmap.h"

namespace {

struct FilterCase {
    const char* Name;
    int32_t Threshold;
    int32_t FillColor;
};

bool DecodeSprite4096(benchmark::State& state, TBitmap& image) {
    const BenchInput& input = SpriteInput(4096, kRgba8);
    if (!DecodeWithLibpngInto(input.Png.data(), input.Png.size(), PixelOrder::Bgra, image)) {
        state.SkipWithError("libpng refused the input");
        return false;
    }
    return true;
}

void FilterAgainstCopy(benchmark::State& state, const FilterCase& settings) {
    TBitmap image;
    if (!DecodeSprite4096(state, image)) {
        return;
    }
    const size_t bytes =
        static_cast<size_t>(image.Width()) * 4 * static_cast<size_t>(image.Height());
    // The image's rows are one block; the copy goes to a buffer already written once.
    uint8_t* first = image.ScanLine(image.Height() - 1);
    std::vector<uint8_t> copy(bytes, 1);
    const PairedTotals totals = RunPaired(
        state, [&] { FilterAlphaEdges(image, settings.Threshold, true, settings.FillColor); },
        [&] {
            std::memcpy(copy.data(), first, bytes);
            benchmark::ClobberMemory();
        });
    ReportMilliseconds(state, totals, "memcpy");
    const double gigabytes =
        static_cast<double>(bytes) * 1e-9 * static_cast<double>(totals.Iterations);
    state.counters["GBps"] = gigabytes / totals.Ours;
    state.counters["memcpy_GBps"] = gigabytes / totals.Peer;
    state.counters["time_ratio"] = totals.Ours / totals.Peer;
}

// The mip fill against the ring fill, each on its own copy of the sprite.
void MipAgainstRing(benchmark::State& state, const FilterCase& ring) {
    TBitmap mipImage;
    TBitmap ringImage;
    if (!DecodeSprite4096(state, mipImage) || !DecodeSprite4096(state, ringImage)) {
        return;
    }
    const PairedTotals totals = RunPaired(
        state, [&] { FilterAlphaEdgesMip(mipImage, ring.Threshold); },
        [&] { FilterAlphaEdges(ringImage, ring.Threshold, true, ring.FillColor); });
    ReportMilliseconds(state, totals, "ring");
    state.counters["time_ratio"] = totals.Ours / totals.Peer;
}

const FilterCase kFilterCases[] = {
    {"average", 0, -1},
    {"threshold128_fill", 128, 0x808080},
};

}  // namespace

void RegisterFilterBenchmarks() {
    for (const FilterCase& settings : kFilterCases) {
        benchmark::RegisterBenchmark(
            (std::string("Filter/4096/") + settings.Name).c_str(),
            [&settings](benchmark::State& state) { FilterAgainstCopy(state, settings); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const FilterCase& ring : kFilterCases) {
        benchmark::RegisterBenchmark(
            (std::string("FilterMip/4096/vs_") + ring.Name).c_str(),
            [&ring](benchmark::State& state) { MipAgainstRing(state, ring); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}
