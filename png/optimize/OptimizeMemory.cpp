#include "png/optimize/OptimizeMemory.h"

#include "core/CheckedSize.h"
#include "png/optimize/EffortPlans.h"
#include "png/optimize/ScanlinePacking.h"
#include "png/optimize/ThoroughDeflate.h"

namespace {

// In quarter units of the RGBA format's filtered scanlines, what an effort holds at its peak
// (OptimizePng.cpp). A picture below kLargeImageBytes (ScanlinePacking.h) or of 16-bit samples
// holds the packed rows and the filtered data of the trials it keeps beside the trial in hand
// and the compressor's output.
constexpr uint64_t kQuarterImages[] = {18, 18, 22, 22};
// A large picture of 8-bit samples holds two at any effort: the filtered data of the trial in
// hand and the compressor's output, then that output and the stream, then the stream and the
// file. Measured peaks (qx-alpha -j 1, peak resident, less the program's own) on 1024 to 4096
// pixel squares of noise and of sprites came within these with the compressor's own below.
constexpr uint64_t kQuarterImagesLarge = 8;

// libdeflate's compressor for levels 10 to 12 (near-optimal parsing) holds some 10 MB whatever
// the input; the lower levels' is within 1 MB. Each thread keeps one for every level it used
// (DeflateStreams.h): a plan whose final level is near-optimal also ranks at a lower level and
// chooses between levels or filters rows by trial at another.
constexpr int kFirstOptimalLevel = 10;
constexpr uint64_t kOptimalCompressor = uint64_t{21} << 19;  // 10.5 MB
constexpr uint64_t kGreedyCompressor = uint64_t{1} << 20;

uint64_t FilteredBytes(uint64_t width, uint64_t height, int sampleBytes) {
    const uint64_t pixelBytes = SaturatingMul(4, sampleBytes == 2 ? 2 : 1);
    return SaturatingMul(height, SaturatingAdd(SaturatingMul(width, pixelBytes), 1));
}

// The compressors of the levels used, and the thorough search's tables and parses for
// pictures small enough for it. Past them, the largest pictures' search (EffortPlan's
// HugeThorough) holds less beside the trial in hand than the ranking's compressor output
// counted for them: its tables and a stream of under a twelfth of the data.
uint64_t CompressorMemory(uint64_t filtered, int effort) {
    const EffortPlan& plan = PlanForEffort(effort);
    uint64_t memory = plan.FinalLevel >= kFirstOptimalLevel
                          ? kOptimalCompressor + 2 * kGreedyCompressor
                          : kGreedyCompressor;
    if (filtered <= LargestThoroughInput(effort)) {
        memory = SaturatingAdd(memory, ThoroughDeflateMemory(static_cast<size_t>(filtered)));
    }
    return memory;
}

}  // namespace

uint64_t OptimizePngMemory(uint64_t width, uint64_t height, int sampleBytes, int effort) {
    if (effort < 1 || effort > 4) {
        return 0;
    }
    const uint64_t filtered = FilteredBytes(width, height, sampleBytes);
    const bool large = sampleBytes != 2 && IsLargeImage(width, height);
    const uint64_t quarters =
        large ? kQuarterImagesLarge : kQuarterImages[static_cast<size_t>(effort - 1)];
    return SaturatingAdd(SaturatingMul(filtered, quarters) / 4, CompressorMemory(filtered, effort));
}

uint64_t RecompressPngMemory(uint64_t width, uint64_t height, int sampleBytes, int effort) {
    if (effort < 1 || effort > 4) {
        return 0;
    }
    const uint64_t filtered = FilteredBytes(width, height, sampleBytes);
    return SaturatingAdd(SaturatingMul(filtered, 4), CompressorMemory(filtered, effort));
}
