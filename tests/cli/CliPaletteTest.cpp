// Palette files with transparent entries through every effort and edge mode: they stay palette
// files, libpng reads the same visible pixels and alpha from them, the entries their pixels
// keep stay at their indexes, and a second run changes nothing.
#include <gtest/gtest.h>
#include <png.h>

#include <nlohmann/json.hpp>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"
#include "support/LibpngReader.h"
#include "support/LibpngWriter.h"

namespace clitest {
namespace {

using testsupport::LibpngIndexes;
using testsupport::LibpngPicture;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

nlohmann::json OnlyFile(const CliRun& run) {
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["files"].size(), 1u);
    return report["files"][0];
}

bool SameEntry(const LibpngIndexes& a, uint8_t i, const LibpngIndexes& b, uint8_t j) {
    if (i >= a.palette.size() || j >= b.palette.size()) {
        return false;
    }
    const png_color& p = a.palette[i];
    const png_color& q = b.palette[j];
    return p.red == q.red && p.green == q.green && p.blue == q.blue && a.AlphaOf(i) == b.AlphaOf(j);
}

struct Source {
    const char* name;
    Bytes bytes;
    // Every colour the fix wants fits in the free entries, so the file holds exactly the
    // unconstrained fix's picture.
    bool fits;
};

// What must hold of one output against its source; threshold as given to -t.
void ExpectPaletteKept(const Bytes& source, const Bytes& written, int threshold) {
    LibpngIndexes before, after;
    ASSERT_TRUE(testsupport::ReadIndexesWithLibpng(source, before));
    ASSERT_TRUE(testsupport::ReadIndexesWithLibpng(written, after)) << "not a palette file";
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    LibpngPicture was, now;
    ASSERT_TRUE(testsupport::DecodeWithLibpng(source, was));
    ASSERT_TRUE(testsupport::DecodeWithLibpng(written, now));
    for (uint32_t y = 0; y < before.height; ++y) {
        for (uint32_t x = 0; x < before.width; ++x) {
            const testsupport::Rgba a = was.At(x, y);
            const testsupport::Rgba b = now.At(x, y);
            if (a.a == 0 || a.a < threshold) {
                EXPECT_EQ(b.a, 0) << x << "," << y;
                continue;
            }
            // A visible pixel: the same colour, alpha and index, its entry unchanged.
            ASSERT_EQ(b, a) << x << "," << y;
            ASSERT_EQ(after.At(x, y), before.At(x, y)) << x << "," << y;
            ASSERT_TRUE(SameEntry(before, before.At(x, y), after, after.At(x, y)));
        }
    }
}

// The fixed picture without a palette's limit, as -O 0 writes it.
std::vector<testsupport::Rgba> UnconstrainedFix(const Bytes& source,
                                                const std::vector<std::string>& options) {
    TempDir dir;
    const std::string path = dir / "plain.png";
    WriteFileBytes(path, source);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-O", "0", path});
    EXPECT_EQ(RunCli(args).status, 0);
    LibpngPicture picture;
    EXPECT_TRUE(testsupport::DecodeWithLibpng(ReadFileBytes(path), picture));
    std::vector<testsupport::Rgba> pixels;
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            pixels.push_back(picture.At(x, y));
        }
    }
    return pixels;
}

TEST(CliPalette, EveryEffortAndEdgeModeWritesAPaletteKeepingEntriesAndVisiblePixels) {
    const Source sources[] = {
        {"palette with free entries", PaletteSpritePng(20, 14, 5, false), true},
        {"palette of 256 entries, all used", PaletteSpritePng(40, 30, 2, true), false},
    };
    const struct {
        std::vector<std::string> options;
        int threshold;
    } settings[] = {
        {{"--edges", "ring"}, 0},
        {{"--edges", "ring", "--fill", "#00FF80"}, 0},
        {{"--edges", "ring", "-t", "150"}, 150},
        {{"--edges", "mip"}, 0},
        {{"--edges", "best"}, 0},
    };
    for (const Source& source : sources) {
        for (const auto& setting : settings) {
            std::string name = source.name;
            for (const std::string& option : setting.options) {
                name += " " + option;
            }
            const std::vector<testsupport::Rgba> unconstrained =
                source.fits ? UnconstrainedFix(source.bytes, setting.options)
                            : std::vector<testsupport::Rgba>{};
            for (int effort = 1; effort <= 4; ++effort) {
                SCOPED_TRACE(name + ", -O " + std::to_string(effort));
                TempDir dir;
                const std::string path = dir / "sprite.png";
                WriteFileBytes(path, source.bytes);
                std::vector<std::string> args = {"--json", "-O", std::to_string(effort)};
                args.insert(args.end(), setting.options.begin(), setting.options.end());
                args.push_back(path);
                const CliRun run = RunCli(args);
                ASSERT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(OnlyFile(run)["outcome"], "fixed");
                const Bytes written = ReadFileBytes(path);
                ExpectPaletteKept(source.bytes, written, setting.threshold);
                if (source.fits) {
                    LibpngPicture picture;
                    ASSERT_TRUE(testsupport::DecodeWithLibpng(written, picture));
                    for (uint32_t i = 0; i < picture.width * picture.height; ++i) {
                        ASSERT_EQ(picture.At(i % picture.width, i / picture.width),
                                  unconstrained[i])
                            << i;
                    }
                }
                // The same fix finds nothing more to do in what it wrote.
                EXPECT_EQ(OnlyFile(RunCli(args))["outcome"], "clean");
                EXPECT_EQ(ReadFileBytes(path), written);
            }
        }
    }
}

// Every entry in use and none of them free: the hidden pixels take the entries with alpha 0
// there are; with none of alpha 0, those the threshold clears free their own entry.
TEST(CliPalette, AFullPaletteUsesItsOwnClearEntriesAndNeverLosesAVisiblePixel) {
    const Bytes full = PaletteSpritePng(40, 30, 2, true);
    TempDir dir;
    const std::string path = dir / "full.png";
    WriteFileBytes(path, full);
    ASSERT_EQ(RunCli({path}).status, 0);
    LibpngIndexes before, after;
    ASSERT_TRUE(testsupport::ReadIndexesWithLibpng(full, before));
    ASSERT_TRUE(testsupport::ReadIndexesWithLibpng(ReadFileBytes(path), after));
    ASSERT_EQ(after.palette.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_TRUE(SameEntry(before, static_cast<uint8_t>(i), after, static_cast<uint8_t>(i)))
            << i;
    }
    for (uint32_t y = 0; y < after.height; ++y) {
        for (uint32_t x = 0; x < after.width; ++x) {
            if (before.AlphaOf(before.At(x, y)) == 0) {
                EXPECT_TRUE(after.At(x, y) == 0 || after.At(x, y) == 255);
            } else {
                EXPECT_EQ(after.At(x, y), before.At(x, y));
            }
        }
    }

    // The same palette with entries 0 and 255 opaque: all 256 are used and none has alpha 0.
    // -t 150 clears the pixels of entry 7 (alpha 120), which no pixel then shows: that entry
    // is the one free, and takes their hidden colour with alpha 0; the others stay.
    testsupport::SourcePng s;
    s.width = before.width;
    s.height = before.height;
    s.colorType = PNG_COLOR_TYPE_PALETTE;
    s.palette = before.palette;
    s.paletteAlpha = before.alpha;
    s.paletteAlpha.resize(256, 255);
    s.paletteAlpha[0] = 255;
    s.paletteAlpha[255] = 255;
    s.samples.assign(before.indexes.begin(), before.indexes.end());
    const Bytes noClear = testsupport::EncodeWithLibpng(s);
    WriteFileBytes(path, noClear);
    EXPECT_EQ(OnlyFile(RunCli({"--json", "-t", "150", path}))["outcome"], "fixed");
    const Bytes written = ReadFileBytes(path);
    ExpectPaletteKept(noClear, written, 150);
    LibpngIndexes opaque, cleared;
    ASSERT_TRUE(testsupport::ReadIndexesWithLibpng(noClear, opaque));
    ASSERT_TRUE(testsupport::ReadIndexesWithLibpng(written, cleared));
    for (uint32_t i = 0; i < 256; ++i) {
        const auto index = static_cast<uint8_t>(i);
        EXPECT_EQ(SameEntry(opaque, index, cleared, index), i != 7) << i;
    }
    EXPECT_EQ(cleared.AlphaOf(7), 0);
}

TEST(CliPalette, EffortZeroAndKeepRgbaStillWriteRgba) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-O", "0"}, std::vector<std::string>{"--keep-rgba"}}) {
        TempDir dir;
        const std::string path = dir / "sprite.png";
        WriteFileBytes(path, PaletteSpritePng(20, 14, 5, false));
        std::vector<std::string> args = options;
        args.push_back(path);
        ASSERT_EQ(RunCli(args).status, 0);
        const Bytes written = ReadFileBytes(path);
        EXPECT_EQ(written[25], 6);
    }
}

}  // namespace
}  // namespace clitest
