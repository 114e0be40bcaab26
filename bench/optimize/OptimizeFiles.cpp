// A command-line driver of the optimising encoder for the size benchmark: every PNG file named
// (or found directly inside a folder named) is decoded with libpng into a 32-bit image and
// written again by the optimiser at the given effort, into the output folder under its own
// name, by N threads at once. Prints the files, the bytes before and after and the time.
//   qx_optimize_png -O EFFORT [-j N] [--keep-rgba] -o OUTDIR FILE_OR_FOLDER...
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "LibpngCodec.h"
#include "png/optimize/OptimizePng.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<std::string> PngFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file() && entry.path().extension() == ".png") {
                    files.push_back(entry.path().string());
                }
            }
        } else {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The header's bit depth sits at byte 24, after the signature and IHDR's length, type, width
// and height.
bool HoldsSixteenBitSamples(const Bytes& file) {
    constexpr size_t kDepthAt = 24;
    return file.size() > kDepthAt && file[kDepthAt] == 16;
}

// The optimised file's bytes, or none when the file could not be read or optimised.
Bytes Optimize(const Bytes& file, const OptimizeSettings& settings) {
    // The driver decodes to 8-bit samples, so a 16-bit source would come out cut: qx-alpha keeps
    // 16 bits and is what measures those sets.
    if (HoldsSixteenBitSamples(file)) {
        std::fprintf(stderr, "16-bit samples: use qx-alpha -O N, which keeps them\n");
        return {};
    }
    RgbaImage image;
    if (!DecodeWithLibpng(file.data(), file.size(), PixelOrder::Bgra, image)) {
        return {};
    }
    // Bytes blue, green, red, alpha are the words of the project's 32-bit image on this
    // little-endian machine.
    ImageView<const uint8_t> view;
    view.Top = reinterpret_cast<const uint32_t*>(image.Pixels);
    view.RowStep = static_cast<ptrdiff_t>(image.Width);
    view.Width = image.Width;
    view.Height = image.Height;
    try {
        return OptimizePng(view, settings);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return {};
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    OptimizeSettings settings;
    unsigned jobs = 1;
    std::string outDir;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-O") == 0 && i + 1 < argc) {
            settings.Effort = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "-j") == 0 && i + 1 < argc) {
            jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            outDir = argv[++i];
        } else if (std::strcmp(argv[i], "--keep-rgba") == 0) {
            settings.KeepRgba = true;
        } else {
            paths.emplace_back(argv[i]);
        }
    }
    if (outDir.empty() || paths.empty()) {
        std::fprintf(stderr,
                     "usage: %s -O EFFORT [-j N] [--keep-rgba] -o OUTDIR FILE_OR_FOLDER...\n",
                     argv[0]);
        return 2;
    }
    std::filesystem::create_directories(outDir);
    const std::vector<std::string> files = PngFiles(paths);
    std::atomic<size_t> next{0};
    std::atomic<size_t> failed{0};
    std::atomic<uint64_t> before{0};
    std::atomic<uint64_t> after{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < jobs; ++w) {
        workers.emplace_back([&] {
            for (size_t i = next++; i < files.size(); i = next++) {
                const Bytes file = ReadFile(files[i]);
                const Bytes optimized = Optimize(file, settings);
                const std::string target =
                    outDir + "/" + std::filesystem::path(files[i]).filename().string();
                if (optimized.empty() || !WriteFile(target, optimized)) {
                    std::fprintf(stderr, "not optimised: %s\n", files[i].c_str());
                    ++failed;
                    continue;
                }
                before += file.size();
                after += optimized.size();
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu files, %zu failed, %llu -> %llu bytes, %.2f s\n", files.size(), failed.load(),
                static_cast<unsigned long long>(before.load()),
                static_cast<unsigned long long>(after.load()), seconds);
    return failed == 0 ? 0 : 1;
}
