// The memory a file is estimated to take before it is read (app/fix/FixMemory.h), against the
// peak resident size of a run fixing it alone: for every edge mode and every effort, the
// estimate is never below the peak and at most half as much again. The best mode's estimate
// holds for any alpha, so it is measured on a picture whose every transparent pixel the solve
// takes; on a picture where few are, it stays above the peak by more.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/LibdeflateEngine.h"
#include "app/fix/FixMemory.h"
#include "app/fix/ImageFormats.h"
#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"
#include "support/LibpngWriter.h"

namespace clitest {
namespace {

using testsupport::Bytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Colours of noise, which no stream compresses, and one pixel in five visible, spread so that
// every transparent pixel touches or shares a block with a visible one. At 16 bits every
// sample's low byte is noise too, so that the picture cannot be written at 8.
Bytes ScatteredPng(uint32_t side, int bitDepth = 8) {
    testsupport::SourcePng s;
    s.width = s.height = side;
    s.level = 1;
    s.bitDepth = bitDepth;
    const uint16_t opaque = bitDepth == 16 ? 0xFFFF : 0xFF;
    uint32_t state = 12345;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            state = state * 1664525u + 1013904223u;
            const auto visible = static_cast<uint16_t>((x * 7 + y * 13) % 5 == 0 ? opaque : 0);
            if (bitDepth == 16) {
                s.samples.insert(
                    s.samples.end(),
                    {static_cast<uint16_t>(state >> 8), static_cast<uint16_t>(state >> 16),
                     static_cast<uint16_t>(state * 40503u >> 16), visible});
            } else {
                s.samples.insert(s.samples.end(), {static_cast<uint16_t>(state >> 8 & 0xFF),
                                                   static_cast<uint16_t>(state >> 16 & 0xFF),
                                                   static_cast<uint16_t>(state >> 24), visible});
            }
        }
    }
    return testsupport::EncodeWithLibpng(s);
}

struct PeakCase {
    std::string file;
    int effort;
    const char* edges;
    bool fillAuto = false;  // --fill auto
    bool linear = false;    // --linear

    std::string Name() const {
        return file + " -O " + std::to_string(effort) + " --edges " + edges +
               (fillAuto ? " --fill auto" : "") + (linear ? " --linear" : "");
    }
    std::vector<std::string> Arguments(const std::string& folder) const {
        std::vector<std::string> arguments = {
            "-q", "--dry-run", "-j", "1", "-O", std::to_string(effort), "--edges", edges};
        if (fillAuto) {
            arguments.insert(arguments.end(), {"--fill", "auto"});
        }
        if (linear) {
            arguments.push_back("--linear");
        }
        arguments.push_back(folder + "/" + file);
        return arguments;
    }
};

EdgeMode ModeNamed(const std::string& name) {
    return name == "best" ? EdgeMode::Best : name == "mip" ? EdgeMode::Mip : EdgeMode::Ring;
}

// A file's size and first bytes: all that the estimate reads.
struct FileHead {
    Bytes head;
    uint64_t size = 0;
};

FileHead WriteAndKeepHead(const std::string& path, const Bytes& file) {
    WriteFileBytes(path, file);
    return {Bytes(file.begin(), file.begin() + 64), file.size()};
}

// A child's peak resident size counts what it was forked with, a copy of this process's
// anonymous memory: the pictures made here are given back before any run starts.
void GiveBackFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// With the options the command line gives a run of these arguments.
uint64_t EstimateAsTheRunDoes(const FileHead& file, const PeakCase& c, LibdeflateEngine& engine) {
    FixOptions options;
    options.CountChanges = true;
    options.Edges = ModeNamed(c.edges);
    options.FillAuto = c.fillAuto;
    options.Linear = c.linear;
    options.Codec.PngDecode.KeepChunks = true;
    options.Codec.PngDecode.SixteenBits = true;
    options.Codec.PngDecode.Inflate = &engine;
    options.Codec.PngEncode.Deflate = &engine;
    options.Codec.PngEncode.Optimize = c.effort;
    return EstimateFixMemory(*FindImageFormat(c.file), file.head.data(), file.head.size(),
                             file.size, options);
}

TEST(CliMemoryPeak, TheEstimateIsNeverBelowThePeakNorFarAboveIt) {
#ifdef QX_SANITIZED
    // A sanitizer's shadow memory and quarantine are no measure of the program's own.
    GTEST_SKIP() << "runs in the optimised build";
#endif
    TempDir dir;
    // 1024 x 1024: 4 MB of pixel words, well above what the program holds of its own.
    const FileHead scattered = WriteAndKeepHead(dir / "scattered.png", ScatteredPng(1024));
    const FileHead sprite = WriteAndKeepHead(dir / "sprite.png", SpritePng(1024, 1024, 5));
    const FileHead wide = WriteAndKeepHead(dir / "wide.png", ScatteredPng(1024, 16));
    WriteFileBytes(dir / "tiny.png", SpritePng(8, 8, 1));
    GiveBackFreedMemory();
    // What the program holds without any picture: code, libraries, the allocator's start.
    const CliRun base = RunCli({"-q", "--dry-run", "-O", "0", dir / "tiny.png"});
    ASSERT_EQ(base.status, 0) << base.err;

    std::vector<PeakCase> cases;
    for (int effort = 0; effort <= 4; ++effort) {
        for (const char* edges : {"ring", "mip", "best"}) {
            cases.push_back({"scattered.png", effort, edges});
        }
        cases.push_back({"sprite.png", effort, "ring"});
    }
    for (int effort : {0, 2}) {
        for (const char* edges : {"ring", "mip", "best"}) {
            cases.push_back({"scattered.png", effort, edges, true});
        }
        cases.push_back({"scattered.png", effort, "best", false, true});
    }
    // 16-bit samples are fixed and written at 16 bits: every step holds words twice as wide.
    for (int effort = 0; effort <= 4; ++effort) {
        for (const char* edges : {"ring", "mip", "best"}) {
            cases.push_back({"wide.png", effort, edges});
        }
    }
    LibdeflateEngine engine;
    // A few runs at once, each measured alone by the kernel.
    constexpr size_t kAtOnce = 10;
    for (size_t first = 0; first < cases.size(); first += kAtOnce) {
        std::vector<std::unique_ptr<CliProcess>> runs;
        for (size_t i = first; i < std::min(cases.size(), first + kAtOnce); ++i) {
            runs.push_back(std::make_unique<CliProcess>(cases[i].Arguments(dir.Path())));
        }
        for (size_t i = first; i < std::min(cases.size(), first + kAtOnce); ++i) {
            const PeakCase& c = cases[i];
            const CliRun run = runs[i - first]->Wait();
            ASSERT_EQ(run.status, 0) << run.err;
            const FileHead& file = c.file == "sprite.png" ? sprite
                                   : c.file == "wide.png" ? wide
                                                          : scattered;
            const double estimate = static_cast<double>(EstimateAsTheRunDoes(file, c, engine));
            const double peak = static_cast<double>(run.peakKb - base.peakKb) * 1024;
            const std::string name = c.Name();
            EXPECT_GE(estimate, peak) << name;
            EXPECT_LE(estimate, 1.5 * peak) << name;
        }
    }
}

TEST(CliMemoryPeak, AnExplicitLimitHoldsForTheBestMode) {
#ifdef QX_SANITIZED
    GTEST_SKIP() << "runs in the optimised build";
#endif
    TempDir dir;
    {
        const Bytes scattered = ScatteredPng(1024);
        for (int i = 0; i < 4; ++i) {
            WriteFileBytes(dir / ("sheet" + std::to_string(i) + ".png"), scattered);
        }
        WriteFileBytes(dir / "tiny.png", SpritePng(8, 8, 1));
    }
    GiveBackFreedMemory();
    const CliRun base = RunCli({"-q", "--dry-run", "-O", "0", dir / "tiny.png"});
    // About 45 MB each: two at a time within 100 MB.
    const CliRun limited = RunCli({"-q", "-O", "0", "-j", "4", "--dry-run", "--edges", "best",
                                   "--memory-limit", "100M", dir.Path()});
    ASSERT_EQ(limited.status, 0) << limited.err;
    EXPECT_LT(limited.peakKb, base.peakKb + 100 * 1024);
}

}  // namespace
}  // namespace clitest
