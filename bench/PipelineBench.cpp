// Figure 4, the whole per-file pipeline: ProcessPNG on a file (read, decode, convert, filter,
// convert back, encode, safe replacement of the file) against the same steps built on libpng
// (read, decode straight into a 32-bit image, the same FilterAlphaEdges call, encode with
// filter Sub at the same level, the same safe replacement). Reported as time ours/libpng per
// file (below 1: ours is faster). The file is restored, untimed, before every run.
#include <benchmark/benchmark.h>

#include <fstream>

#include "BenchInputs.h"
#include "BenchRegistry.h"
#include "LibpngCodec.h"
#include "PairedTiming.h"
#include "app/PngPipeline.h"
#include "app/fix/FilterSettings.h"

namespace {

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void PipelineBoth(benchmark::State& state, const BenchInput* input, int level) {
    if (!input) {
        state.SkipWithError("the file cannot be read");
        return;
    }
    const std::string oursPath = ScratchFolder() + "/ours.png";
    const std::string peerPath = ScratchFolder() + "/libpng.png";
    const FilterSettings settings;  // the window's defaults: no threshold, average, no fill
    bool peerFailed = false;
    const PairedTotals totals = RunPaired(
        state, [&] { ProcessPNG(oursPath, settings, level, false); },
        [&] { peerFailed |= !LibpngPipeline(peerPath, level); },
        [&] { WriteBytes(oursPath, input->Png); }, [&] { WriteBytes(peerPath, input->Png); });
    if (peerFailed) {
        state.SkipWithError("the libpng pipeline could not use the file");
        return;
    }
    ReportMilliseconds(state, totals, "libpng");
    state.counters["time_ratio"] = totals.Ours / totals.Peer;
}

}  // namespace

void RegisterPipelineBenchmarks(const std::vector<std::string>& files) {
    struct SpriteCase {
        uint32_t Side;
        SpriteKind Kind;
        int Level;
    };
    static const SpriteCase kCases[] = {
        {1024, {6, 8, false}, 7}, {2048, {6, 8, false}, 7},  {4096, {6, 8, false}, 7},
        {4096, {6, 8, false}, 4}, {4096, {6, 16, false}, 7}, {4096, {6, 8, true}, 7},
        {4096, {4, 8, false}, 7},
    };
    for (const SpriteCase& c : kCases) {
        const std::string name = std::to_string(c.Side) + "/" + NameOfKind(c.Kind);
        benchmark::RegisterBenchmark(
            ("Pipeline/" + name + "/level" + std::to_string(c.Level)).c_str(),
            [c](benchmark::State& state) {
                PipelineBoth(state, &SpriteInput(c.Side, c.Kind), c.Level);
            })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const std::string& path : files) {
        benchmark::RegisterBenchmark(
            ("Pipeline/file/" + path + "/level7").c_str(),
            [path](benchmark::State& state) { PipelineBoth(state, FileInput(path), 7); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}
