#include "png/optimize/OptimizeMemory.h"

#include "core/CheckedSize.h"
#include "png/optimize/EffortPlans.h"
#include "png/optimize/ThoroughDeflate.h"

namespace {

// In quarter units of the RGBA format's filtered scanlines, what an effort holds at its peak:
// the packed rows and the filtered data of the trials it keeps, the compressor's output, the
// stream and the file it assembles (OptimizePng.cpp). Measured peaks (qx-alpha -j 1, peak
// resident, less the program's own) on 1024 to 4096 pixel squares of noise and of sprites
// came within these.
constexpr uint64_t kQuarterImages[] = {18, 18, 22, 22};

// libdeflate's compressor for levels 10 to 12 (near-optimal parsing) holds some 10 MB whatever
// the input; the lower levels' is within 1 MB.
constexpr int kFirstOptimalLevel = 10;
constexpr uint64_t kOptimalCompressor = uint64_t{11} << 20;
constexpr uint64_t kGreedyCompressor = uint64_t{1} << 20;

}  // namespace

uint64_t OptimizePngMemory(uint64_t width, uint64_t height, int sampleBytes, int effort) {
    if (effort < 1 || effort > 4) {
        return 0;
    }
    const uint64_t pixelBytes = SaturatingMul(4, sampleBytes == 2 ? 2 : 1);
    const uint64_t filtered =
        SaturatingMul(height, SaturatingAdd(SaturatingMul(width, pixelBytes), 1));
    const EffortPlan& plan = PlanForEffort(effort);
    uint64_t memory = SaturatingMul(filtered, kQuarterImages[static_cast<size_t>(effort - 1)]) / 4;
    memory = SaturatingAdd(
        memory, plan.FinalLevel >= kFirstOptimalLevel ? kOptimalCompressor : kGreedyCompressor);
    // Pictures small enough for the thorough search also take its tables and parses.
    if (filtered <= LargestThoroughInput(effort)) {
        memory = SaturatingAdd(memory, ThoroughDeflateMemory(static_cast<size_t>(filtered)));
    }
    return memory;
}
