/*
 * Measures how far resident memory rises while a PNG pipeline or an edge fill runs. PeakOfBoth and
 * FillPeak call PeakOfChild, which starts this same program again with a flag, a side or mode, a
 * path and a level. In the child, IsPeakMemoryChild recognises the flag and RunPeakMemoryChild
 * does the work between two readings of /proc/self/status. It prints one peak_bytes line, which
 * the parent reads through a pipe. That line must come first on the child's standard output, or
 * the parent counts the run as failed.
 */
#include "PeakMemory.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchInputs.h"
#include "BenchRegistry.h"
#include "LibpngCodec.h"
#include "PairedTiming.h"
#include "app/PngPipeline.h"
#include "app/fix/FilterSettings.h"
#include "filter/FilterAlphaEdges.h"
#include "filter/FilterAlphaEdgesBest.h"
#include "filter/FilterAlphaEdgesMip.h"
#include "platform/TBitmap.h"
#include "png/PngCodecRegistration.h"

namespace {

constexpr const char* kChildFlag = "--qx-peak-child";

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when missing.
long long StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            // The kernel reports these fields in units of 1024 bytes: "VmHWM:   5120 kB" gives
            // 5242880. stoll skips the blanks and stops at the unit.
            return std::stoll(line.substr(length + 1)) * 1024;
        }
    }
    return -1;
}

// Forgets the peak so far, so that VmHWM then tells the peak from here on.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Pushes the write out now, so that a refusal by the kernel shows in the stream state returned
    // below.
    clear.flush();
    return static_cast<bool>(clear);
}

// Runs the bench in child mode and reads the peak it reports; -1 on failure.
long long PeakOfChild(const std::string& side, const std::string& path, int level) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return -1;
    }
    // The exec that follows gives the child a fresh address space, so memory held by the parent
    // does not enter the figure. If exec fails, _exit leaves without running the parent's exit
    // handlers or flushing its copied buffers.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(channel[1], STDOUT_FILENO);
        ::close(channel[0]);
        ::close(channel[1]);
        const std::string levelText = std::to_string(level);
        const char* args[] = {"qx_bench",   kChildFlag,        side.c_str(),
                              path.c_str(), levelText.c_str(), nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(args));
        ::_exit(127);
    }
    ::close(channel[1]);
    std::string output;
    char buffer[256];
    ssize_t n = 0;
    // Ends when the last write end closes, which is why the parent closed its own first; otherwise
    // this would wait forever. Reading before waitpid also keeps a child from blocking on a full
    // pipe.
    while ((n = ::read(channel[0], buffer, sizeof(buffer))) > 0) {
        output.append(buffer, static_cast<size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    long long peak = -1;
    // A failed fork needs its own test, because the initial status of 0 would pass for a clean
    // exit.
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(output.c_str(), "peak_bytes %lld", &peak) != 1) {
        return -1;
    }
    return peak;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void PeakOfBoth(benchmark::State& state, const BenchInput* input, int level) {
    if (!input) {
        state.SkipWithError("the file cannot be read");
        return;
    }
    const std::string path = ScratchFolder() + "/peak.png";
    long long ours = -1;
    long long peer = -1;
    // Both sides overwrite the same scratch file, so the input is written afresh before each;
    // otherwise the second would process the first one's output.
    const PairedTotals totals = RunPaired(
        state, [&] { ours = PeakOfChild("ours", path, level); },
        [&] { peer = PeakOfChild("libpng", path, level); }, [&] { WriteBytes(path, input->Png); },
        [&] { WriteBytes(path, input->Png); });
    (void)totals;
    if (ours < 0 || peer < 0) {
        state.SkipWithError("a child process failed");
        return;
    }
    // Dividing by pixels makes sizes comparable: 67108864 bytes over 4096 x 4096 pixels is 4 bytes
    // per pixel.
    const auto pixels = static_cast<double>(input->Pixels);
    state.counters["ours_Bpp"] = static_cast<double>(ours) / pixels;
    state.counters["libpng_Bpp"] = static_cast<double>(peer) / pixels;
    state.counters["ours_MB"] = static_cast<double>(ours) * 1e-6;
    state.counters["libpng_MB"] = static_cast<double>(peer) * 1e-6;
}

// The best fill's worst case for memory: a clear image with one visible pixel in every 16 x 16
// block, so that every pixel is an unknown of the solve.
constexpr int32_t kSparseSide = 2048;

std::unique_ptr<TBitmap> SparseImage() {
    auto image = std::make_unique<TBitmap>();
    image->SetPixelFormat(TPixelFormat::pf32bit);
    image->SetSize(kSparseSide, kSparseSide);
    for (int32_t y = 0; y < kSparseSide; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image->ScanLine(y));
        for (int32_t x = 0; x < kSparseSide; ++x) {
            const bool visible = x % 16 == 7 && y % 16 == 7;
            // The product wraps at 32 bits and the shift leaves 24, so the colour cannot disturb
            // the alpha of 255. At x = 7 the pixel is 0xFF538453. The colour depends on x alone
            // and repeats down a column.
            row[x] = visible ? 0xFF000000u | ((static_cast<uint32_t>(x) * 2654435761u) >> 8) : 0;
        }
    }
    return image;
}

// Figure 7: the memory an edge fill takes besides the image, in a child that loads the file
// (or makes the sparse image) first and only then starts counting.
int RunFillChild(const std::string& mode, const std::string& path) {
    TPngCodecRegistration codec;
    int32_t level = 0;
    std::unique_ptr<TBitmap> image =
        mode == "fill_best_sparse" ? SparseImage() : LoadPNGFile(path, level);
    if (!image) {
        return 1;
    }
    // The image is already resident here and so belongs to the baseline. If memory stands at 80 MB
    // now and peaks at 100 MB, the fill is charged 20 MB.
    ResetPeak();
    const long long before = StatusBytes("VmRSS");
    if (mode == "fill_mip") {
        FilterAlphaEdgesMip(*image, 0);
    } else if (mode == "fill_best" || mode == "fill_best_sparse") {
        FilterAlphaEdgesBest(*image, 0);
    } else {
        // Takes fill_ring and any other mode not named above, so a new mode needs its own branch.
        FilterAlphaEdges(*image, 0, true, -1);
    }
    const long long peak = StatusBytes("VmHWM");
    if (before < 0 || peak < 0) {
        return 1;
    }
    std::printf("peak_bytes %lld\n", peak - before);
    return 0;
}

void FillPeak(benchmark::State& state, const char* mode) {
    const BenchInput& input = SpriteInput(4096, kRgba8);
    const std::string path = ScratchFolder() + "/fill.png";
    // Written once for all iterations, since the fill children load the file and do not save it.
    WriteBytes(path, input.Png);
    const bool sparse = std::string(mode) == "fill_best_sparse";
    // The sparse child ignores the file and makes its own image, so its divisor is 2048 x 2048 =
    // 4194304 pixels, not the sprite's 16777216.
    const double pixels =
        sparse ? double{kSparseSide} * kSparseSide : static_cast<double>(input.Pixels);
    long long extra = -1;
    for (auto _ : state) {
        extra = PeakOfChild(mode, path, 0);
        // Manual timing needs some value; this one is a constant and says nothing about speed.
        state.SetIterationTime(1);
    }
    if (extra < 0) {
        state.SkipWithError("a child process failed");
        return;
    }
    state.counters["extra_Bpp"] = static_cast<double>(extra) / pixels;
    state.counters["extra_MB"] = static_cast<double>(extra) * 1e-6;
}

}  // namespace

bool IsPeakMemoryChild(int argc, char** argv) {
    return argc >= 2 && std::strcmp(argv[1], kChildFlag) == 0;
}

int RunPeakMemoryChild(int argc, char** argv) {
    // Matches the argument list built in PeakOfChild: program, flag, side, path and level. The
    // parent treats any non-zero exit code as failure.
    if (argc != 5) {
        return 2;
    }
    const std::string side = argv[2];
    const std::string path = argv[3];
    const int level = std::atoi(argv[4]);
    if (side.rfind("fill_", 0) == 0) {
        return RunFillChild(side, path);
    }
    TPngCodecRegistration codec;
    // Taken before the file is opened, so reading, decoding and encoding all count, unlike in the
    // fill children, where the loaded image is part of the baseline.
    ResetPeak();
    const long long before = StatusBytes("VmRSS");
    if (side == "ours") {
        ProcessPNG(path, FilterSettings{}, level, false);
    } else if (!LibpngPipeline(path, level)) {
        return 1;
    }
    const long long peak = StatusBytes("VmHWM");
    if (before < 0 || peak < 0) {
        return 1;
    }
    std::printf("peak_bytes %lld\n", peak - before);
    return 0;
}

void RegisterPeakMemoryBenchmarks(const std::vector<std::string>& files) {
    // input is a callable, so a sprite or file is fetched when its benchmark runs, not while the
    // benchmarks are being registered.
    const auto add = [](const std::string& name, auto input) {
        benchmark::RegisterBenchmark(
            ("PeakMemory/" + name + "/level7").c_str(),
            [input](benchmark::State& state) { PeakOfBoth(state, input(), 7); })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    };
    add("4096/rgba8", [] { return &SpriteInput(4096, kRgba8); });
    add("4096/rgba16", [] { return &SpriteInput(4096, SpriteKind{6, 16, false}); });
    for (const std::string& path : files) {
        add("file/" + path, [path] { return FileInput(path); });
    }
    // The lambdas below keep these pointers beyond this function, which works because string
    // literals last for the whole program.
    for (const char* mode : {"fill_ring", "fill_mip", "fill_best", "fill_best_sparse"}) {
        const std::string side = std::string(mode) == "fill_best_sparse" ? "2048" : "4096";
        benchmark::RegisterBenchmark(("FillPeakMemory/" + side + "/" + mode).c_str(),
                                     [mode](benchmark::State& state) { FillPeak(state, mode); })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
}
