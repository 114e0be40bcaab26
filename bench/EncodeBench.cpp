// Figure 2, encode: an 8-bit RGBA image to the bytes of a PNG file with filter Sub on every
// row, at zlib levels 0, 4, 7 and 9 (window 15 bits, memory level 8, default strategy). Ours is
// WriteToStream of an image object holding the picture; libpng writes the same rows configured
// the same way. Reported as time ours/libpng (below 1: ours is faster) and the size of both
// outputs.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchInputs.h"
#include "BenchRegistry.h"
#include "LibpngCodec.h"
#include "PairedTiming.h"
#include "platform/TMemoryStream.h"
#include "png/TPNGObject.h"

namespace {

void EncodeBoth(benchmark::State& state, uint32_t side, int level) {
    const BenchInput& input = SpriteInput(side, kRgba8);
    TPNGObject image;
    RgbaImage rows;
    try {
        TMemoryStream source;
        source.Write(input.Png.data(), static_cast<int64_t>(input.Png.size()));
        source.SetPosition(0);
        image.ReadFromStream(source);
    } catch (const std::exception&) {
        state.SkipWithError("our decoder refused the input");
        return;
    }
    if (!DecodeWithLibpng(input.Png.data(), input.Png.size(), PixelOrder::Rgba, rows)) {
        state.SkipWithError("libpng refused the input");
        return;
    }
    image.DeflateLevel = static_cast<uint8_t>(level);
    int64_t oursBytes = 0;
    size_t peerBytes = 0;
    bool peerFailed = false;
    const PairedTotals totals = RunPaired(
        state,
        [&] {
            TMemoryStream out;
            image.WriteToStream(out);
            oursBytes = out.Size();
        },
        [&] {
            std::vector<uint8_t> out;
            peerFailed |= !EncodeRgbaWithLibpng(rows.Rows.data(), rows.Width, rows.Height, level,
                                                PixelOrder::Rgba, out);
            peerBytes = out.size();
        });
    if (peerFailed) {
        state.SkipWithError("libpng failed to encode");
        return;
    }
    ReportMilliseconds(state, totals, "libpng");
    state.counters["time_ratio"] = totals.Ours / totals.Peer;
    state.counters["ours_bytes"] = static_cast<double>(oursBytes);
    state.counters["libpng_bytes"] = static_cast<double>(peerBytes);
    state.counters["size_ratio"] = static_cast<double>(oursBytes) / static_cast<double>(peerBytes);
    state.counters["ours_MPps"] = static_cast<double>(input.Pixels) * 1e-6 *
                                  static_cast<double>(totals.Iterations) / totals.Ours;
}

}  // namespace

void RegisterEncodeBenchmarks() {
    for (uint32_t side : {1024u, 2048u, 4096u}) {
        for (int level : {0, 4, 7, 9}) {
            const std::string name =
                "Encode/" + std::to_string(side) + "/rgba8/level" + std::to_string(level);
            benchmark::RegisterBenchmark(
                name.c_str(),
                [side, level](benchmark::State& state) { EncodeBoth(state, side, level); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}
