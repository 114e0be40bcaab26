// Figure 1, decode: the bytes of a PNG file in memory to decoded pixels. Ours is ReadFromStream
// into the image object's buffers; libpng decodes to 8-bit RGBA with the same cut of 16-bit
// samples to their high byte. Reported in megapixels per second and as the ratio of our
// throughput to libpng's (above 1: ours is faster).
#include <benchmark/benchmark.h>

#include "BenchInputs.h"
#include "BenchRegistry.h"
#include "LibpngCodec.h"
#include "PairedTiming.h"
#include "platform/TMemoryStream.h"
#include "png/TPNGObject.h"

namespace {

void DecodeBoth(benchmark::State& state, const BenchInput* input) {
    if (!input) {
        state.SkipWithError("the file cannot be read");
        return;
    }
    TMemoryStream stream;
    stream.Write(input->Png.data(), static_cast<int64_t>(input->Png.size()));
    bool oursFailed = false;
    bool peerFailed = false;
    const PairedTotals totals = RunPaired(
        state,
        [&] {
            stream.SetPosition(0);
            TPNGObject image;
            try {
                image.ReadFromStream(stream);
            } catch (const std::exception&) {
                oursFailed = true;
            }
            benchmark::DoNotOptimize(image.PixelRow(0));
        },
        [&] {
            RgbaImage image;
            peerFailed |=
                !DecodeWithLibpng(input->Png.data(), input->Png.size(), PixelOrder::Rgba, image);
            benchmark::DoNotOptimize(image.Pixels);
        });
    if (oursFailed || peerFailed) {
        state.SkipWithError(oursFailed ? "our decoder refused the file"
                                       : "libpng refused the file");
        return;
    }
    const double megapixels =
        static_cast<double>(input->Pixels) * 1e-6 * static_cast<double>(totals.Iterations);
    state.counters["ours_MPps"] = megapixels / totals.Ours;
    state.counters["libpng_MPps"] = megapixels / totals.Peer;
    state.counters["MPps_ratio"] = totals.Peer / totals.Ours;
    state.counters["file_MB"] = static_cast<double>(input->Png.size()) * 1e-6;
}

}  // namespace

void RegisterDecodeBenchmarks(const std::vector<std::string>& files) {
    for (uint32_t side : {1024u, 2048u, 4096u}) {
        for (const SpriteKind& kind : AllSpriteKinds()) {
            const std::string name = std::to_string(side) + "/" + NameOfKind(kind);
            benchmark::RegisterBenchmark(("Decode/" + name).c_str(),
                                         [side, kind](benchmark::State& state) {
                                             DecodeBoth(state, &SpriteInput(side, kind));
                                         })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const std::string& path : files) {
        benchmark::RegisterBenchmark(
            ("Decode/file/" + path).c_str(),
            [path](benchmark::State& state) { DecodeBoth(state, FileInput(path)); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}
