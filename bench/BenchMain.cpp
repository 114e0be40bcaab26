// The benchmark executable. Google Benchmark's own flags are taken first; every other argument
// names a PNG file to measure beside the generated sprites, except --qx-set=FOLDER, a folder of
// sprites the best edge mode is timed on as a whole set.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "BenchInputs.h"
#include "BenchRegistry.h"
#include "PeakMemory.h"
#include "png/PngCodecRegistration.h"

int main(int argc, char** argv) {
    if (IsPeakMemoryChild(argc, argv)) {
        return RunPeakMemoryChild(argc, argv);
    }
    // --qx-save-inputs FOLDER writes the generated sprites as PNG files and stops.
    if (argc == 3 && std::string(argv[1]) == "--qx-save-inputs") {
        return SaveSpriteInputs(argv[2]) ? 0 : 1;
    }
    TPngCodecRegistration codec;
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> files;
    std::vector<std::string> sets;
    constexpr std::string_view kSetFlag = "--qx-set=";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(kSetFlag, 0) == 0) {
            sets.push_back(argument.substr(kSetFlag.size()));
            continue;
        }
        if (argument.rfind("--", 0) == 0) {
            return benchmark::ReportUnrecognizedArguments(argc, argv) ? 1 : 0;
        }
        files.push_back(argument);
    }
    RegisterDecodeBenchmarks(files);
    RegisterEncodeBenchmarks();
    RegisterFilterBenchmarks();
    RegisterPipelineBenchmarks(files);
    RegisterPeakMemoryBenchmarks(files);
    RegisterBestFillBenchmarks(sets);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
