// Figure 8, best edge mode: FilterAlphaEdgesBest against FilterAlphaEdgesMip, each on its own
// copy, on the 4096 x 4096 sprite as a 32-bit image and on every PNG file of each folder given
// with --qx-set=FOLDER (a whole set: every iteration runs each side over all of its images,
// copies made untimed first). Counters: ours_ms (best), mip_ms and time_ratio = best / mip.
// FilterBestLinear: the best mode in linear light against the best mode (ours_ms, best_ms,
// time_ratio = linear / best), on the same inputs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchInputs.h"
#include "BenchRegistry.h"
#include "LibpngCodec.h"
#include "PairedTiming.h"
#include "app/PngPipeline.h"
#include "filter/FilterAlphaEdgesBest.h"
#include "filter/FilterAlphaEdgesMip.h"
#include "platform/TBitmap.h"

namespace {

using Images = std::vector<std::unique_ptr<TBitmap>>;

std::unique_ptr<TBitmap> CopyOf(const TBitmap& image) {
    auto copy = std::make_unique<TBitmap>();
    copy->SetPixelFormat(TPixelFormat::pf32bit);
    copy->SetSize(image.Width(), image.Height());
    for (int32_t y = 0; y < image.Height(); ++y) {
        std::memcpy(copy->ScanLine(y), image.ScanLine(y), static_cast<size_t>(image.Width()) * 4);
    }
    return copy;
}

// The 32-bit images of every PNG file with alpha directly inside the folder, in name order.
Images LoadFolder(const std::string& folder) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".png") {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    Images images;
    for (const auto& path : paths) {
        int32_t level = 0;
        std::unique_ptr<TBitmap> image = LoadPNGFile(path.string(), level);
        if (image && image->Width() > 0 && image->Height() > 0) {
            images.push_back(std::move(image));
        }
    }
    return images;
}

void CopyAll(const Images& from, Images& to) {
    to.clear();
    for (const auto& image : from) {
        to.push_back(CopyOf(*image));
    }
}

using Filter = void (*)(TBitmap&);

void FilterAgainstPeer(benchmark::State& state, const Images& originals, Filter ours, Filter peer,
                       const char* peerName) {
    if (originals.empty()) {
        state.SkipWithError("no image to measure");
        return;
    }
    Images oursImages;
    Images peerImages;
    const PairedTotals totals = RunPaired(
        state,
        [&] {
            for (auto& image : oursImages) {
                ours(*image);
            }
        },
        [&] {
            for (auto& image : peerImages) {
                peer(*image);
            }
        },
        [&] { CopyAll(originals, oursImages); }, [&] { CopyAll(originals, peerImages); });
    ReportMilliseconds(state, totals, peerName);
    state.counters["time_ratio"] = totals.Ours / totals.Peer;
    state.counters["images"] = static_cast<double>(originals.size());
}

Images Sprite4096() {
    Images images;
    const BenchInput& input = SpriteInput(4096, kRgba8);
    auto image = std::make_unique<TBitmap>();
    if (DecodeWithLibpngInto(input.Png.data(), input.Png.size(), PixelOrder::Bgra, *image)) {
        images.push_back(std::move(image));
    }
    return images;
}

void Best(TBitmap& image) {
    FilterAlphaEdgesBest(image, 0);
}
void BestLinear(TBitmap& image) {
    FilterAlphaEdgesBest(image, 0, FillLight::Linear);
}
void Mip(TBitmap& image) {
    FilterAlphaEdgesMip(image, 0);
}

void Register(const std::string& name, std::function<Images()> load) {
    benchmark::RegisterBenchmark(("FilterBest/" + name + "/vs_mip").c_str(),
                                 [load](benchmark::State& state) {
                                     const Images images = load();
                                     FilterAgainstPeer(state, images, Best, Mip, "mip");
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("FilterBestLinear/" + name + "/vs_best").c_str(),
                                 [load](benchmark::State& state) {
                                     const Images images = load();
                                     FilterAgainstPeer(state, images, BestLinear, Best, "best");
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

void RegisterBestFillBenchmarks(const std::vector<std::string>& sets) {
    Register("4096", Sprite4096);
    for (const std::string& folder : sets) {
        Register("set:" + folder, [folder] { return LoadFolder(folder); });
    }
}
