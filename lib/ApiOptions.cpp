#include "lib/ApiOptions.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "app/cli/LibdeflateEngine.h"
#include "app/cli/MemoryBudget.h"
#include "app/cli/RunFix.h"
#include "png/PngCodecRegistration.h"
#include "png/optimize/OptimizePng.h"

namespace {

// The level the window starts with, which qx-alpha writes at -O 0 without --level.
constexpr int32_t kDefaultLevel = 4;

// One engine for every call: it keeps a compressor per thread.
LibdeflateEngine& SharedEngine() {
    static LibdeflateEngine engine;
    return engine;
}

// The codec's registries are filled on the first call that uses the engine (a function-local
// static: threads arriving at once wait for it) and emptied when the library is unloaded.
void StartCodecOnce() {
    static const TPngCodecRegistration codec;
}

bool InRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

bool Check(const qxa_options& options, std::string& message) {
    if (!InRange(options.edges, QXA_EDGES_RING, QXA_EDGES_BEST)) {
        message = "edges must be QXA_EDGES_RING, QXA_EDGES_MIP or QXA_EDGES_BEST";
    } else if (!InRange(options.threshold, 0, 255)) {
        message = "threshold must be 0 to 255";
    } else if (options.fill != -1 && !InRange(options.fill, 0, 0xFFFFFF)) {
        message = "fill must be 0xRRGGBB or -1";
    } else if (!InRange(options.effort, 0, kHighestOptimizeEffort)) {
        message = "effort must be 0 to 4";
    } else if (!InRange(options.strip, QXA_STRIP_NONE, QXA_STRIP_ALL)) {
        message = "strip must be QXA_STRIP_NONE, QXA_STRIP_SAFE or QXA_STRIP_ALL";
    } else if (options.linear != 0 && options.edges != QXA_EDGES_BEST) {
        message = "linear goes with QXA_EDGES_BEST";
    } else {
        return true;
    }
    return false;
}

ChunkStrip StripOf(int32_t strip) {
    switch (strip) {
        case QXA_STRIP_SAFE:
            return ChunkStrip::Safe;
        case QXA_STRIP_ALL:
            return ChunkStrip::All;
        default:
            return ChunkStrip::None;
    }
}

EdgeMode EdgesOf(int32_t edges) {
    switch (edges) {
        case QXA_EDGES_MIP:
            return EdgeMode::Mip;
        case QXA_EDGES_BEST:
            return EdgeMode::Best;
        default:
            return EdgeMode::Ring;
    }
}

}  // namespace

extern "C" QXA_API void qxa_default_options(qxa_options* options) {
    if (!options) {
        return;
    }
    std::memset(options, 0, sizeof *options);
    options->size = sizeof *options;
    options->edges = QXA_EDGES_RING;
    options->fill = -1;
    options->effort = kDefaultOptimizeEffort;
    options->strip = QXA_STRIP_NONE;
}

bool ReadOptions(const qxa_options* given, qxa_options& options, std::string& message) {
    qxa_default_options(&options);
    if (!given) {
        return true;
    }
    if (given->size < sizeof given->size) {
        message = "options.size is too small: start from qxa_default_options";
        return false;
    }
    // A caller built against an older header passes fewer fields; the rest keep the defaults.
    // One built against a newer one passes more, which this version does not know of.
    const size_t known = std::min(given->size, sizeof options);
    std::memcpy(&options, given, known);
    options.size = sizeof options;
    return Check(options, message);
}

FixOptions EngineOptions(const qxa_options& options) {
    StartCodecOnce();
    CliOptions cli;
    FixOptions& fix = cli.Fix;
    fix.Filter.Threshold = options.threshold;
    fix.Filter.FillColor = options.fill;
    fix.Edges = EdgesOf(options.edges);
    fix.Linear = options.linear != 0;
    fix.Force = false;
    fix.CountChanges = true;
    fix.Codec.PngEncode.Level = kDefaultLevel;
    fix.Codec.PngEncode.Optimize = options.effort;
    fix.Codec.PngEncode.KeepRgba = options.keep_rgba != 0;
    fix.Codec.PngEncode.Strip = StripOf(options.strip);
    cli.Scale16 = options.scale16 != 0;
    // The engines and reading rules of a qx-alpha run, from the same place it takes them.
    return WithEngines(cli, SharedEngine());
}

uint64_t MemoryLimit(const qxa_options& options) {
    return options.memory_limit != 0 ? options.memory_limit : AvailableMemory();
}

const char* MemoryLimitName(const qxa_options& options) {
    return options.memory_limit != 0 ? "the memory limit" : "the memory available";
}
