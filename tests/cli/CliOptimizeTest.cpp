// -O, --keep-rgba and --zlib: what each effort writes keeps every pixel, the default is the
// optimiser's file, a palette the optimiser wrote is fixed again on the next run, and --zlib
// goes with -O 0 only.
#include <gtest/gtest.h>
#include <png.h>

#include <nlohmann/json.hpp>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"
#include "png/optimize/OptimizePng.h"
#include "support/LibpngReader.h"
#include "support/LibpngWriter.h"

namespace clitest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// An RGBA sprite of few colours with a hard alpha edge and black hidden under alpha 0: the fix
// changes it, and its result fits a palette with transparent entries. Large enough that the
// optimiser does not try its channels beside the palette.
Bytes FewColourSprite() {
    testsupport::SourcePng s;
    s.width = 160;
    s.height = 112;
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            const bool visible = x > 6 && y > 3;
            const uint16_t red = visible ? ((x + y) % 3) * 100 : 0;
            s.samples.insert(s.samples.end(), {red, 40, static_cast<uint16_t>(visible ? 200 : 0),
                                               static_cast<uint16_t>(visible ? 255 : 0)});
        }
    }
    return testsupport::EncodeWithLibpng(s);
}

// Needs a run made with --json, since anything else on standard output makes the parse throw. Use
// it where the run names a single file; a different count is reported as a failure.
nlohmann::json OnlyFile(const CliRun& run) {
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["files"].size(), 1u);
    return report["files"][0];
}

int ColourType(const Bytes& png) {
    // The signature takes 8 bytes, the IHDR length and type 8 more, width and height another 8.
    // That puts the bit depth at byte 24 and the colour type at 25. A file too short to have one
    // gives -1, which matches no colour type.
    return png.size() > 25 ? png[25] : -1;
}

TEST(CliOptimize, EveryEffortKeepsThePixelsAndWritesWhatTheOptimiserWrites) {
    const Bytes source = SpritePng(40, 30, 7);
    TempDir dir;
    // -O 0: the window's encoder; its pixels are the fixed picture.
    const std::string plain = dir / "plain.png";
    WriteFileBytes(plain, source);
    ASSERT_EQ(RunCli({"-O", "0", plain}).status, 0);
    testsupport::Written fixed;
    ASSERT_TRUE(testsupport::ReadRgbaWithLibpng(ReadFileBytes(plain), fixed));
    ImageView<const uint8_t> view;
    std::vector<uint32_t> words = fixed.words;
    view.Top = words.data();
    view.RowStep = static_cast<ptrdiff_t>(fixed.width);
    view.Width = fixed.width;
    view.Height = fixed.height;
    for (int effort = 1; effort <= 4; ++effort) {
        for (bool byDefault : {false, true}) {
            if (byDefault && effort != kDefaultOptimizeEffort) {
                continue;
            }
            SCOPED_TRACE("effort " + std::to_string(effort) + (byDefault ? " by default" : ""));
            const std::string path = dir / "sprite.png";
            WriteFileBytes(path, source);
            std::vector<std::string> args = {path};
            if (!byDefault) {
                args = {"--optimize", std::to_string(effort), path};
            }
            ASSERT_EQ(RunCli(args).status, 0);
            const Bytes written = ReadFileBytes(path);
            EXPECT_EQ(written, OptimizePng(view, {effort, false}));
            testsupport::Written back;
            ASSERT_TRUE(testsupport::ReadRgbaWithLibpng(written, back, true));
            EXPECT_EQ(back.words, fixed.words);
        }
    }
}

TEST(CliOptimize, KeepRgbaWritesEightBitRgbaAndTheDefaultReducesTheColours) {
    for (bool keep : {false, true}) {
        TempDir dir;
        const std::string path = dir / "few.png";
        WriteFileBytes(path, FewColourSprite());
        std::vector<std::string> args = {path};
        if (keep) {
            args.insert(args.begin(), "--keep-rgba");
        }
        ASSERT_EQ(RunCli(args).status, 0);
        const Bytes written = ReadFileBytes(path);
        // Colour type 6 is RGBA and 3 is a palette.
        EXPECT_EQ(ColourType(written), keep ? 6 : 3);
        if (keep) {
            // The depth is checked for RGBA only, as a palette file may use fewer than 8 bits per
            // pixel.
            EXPECT_EQ(written[24], 8);
        }
    }
}

TEST(CliOptimize, APaletteTheOptimiserWroteIsCleanOnTheNextRunAndFixedWithOtherSettings) {
    TempDir dir;
    const std::string path = dir / "few.png";
    WriteFileBytes(path, FewColourSprite());
    ASSERT_EQ(OnlyFile(RunCli({"--json", path}))["outcome"], "fixed");
    const Bytes reduced = ReadFileBytes(path);
    // The remaining steps mean something only if the first run really wrote a palette, so the test
    // stops here otherwise.
    ASSERT_EQ(ColourType(reduced), 3);

    const nlohmann::json again = OnlyFile(RunCli({"--json", path}));
    EXPECT_EQ(again["outcome"], "clean");
    EXPECT_EQ(ReadFileBytes(path), reduced);

    // Other settings fix it again: a fill colour reaches the pixels far from the edge.
    const nlohmann::json filled = OnlyFile(RunCli({"--json", "--fill", "#FF0000", path}));
    EXPECT_EQ(filled["outcome"], "fixed");
    EXPECT_GT(filled["pixels_changed"], 0);
    testsupport::LibpngPicture back;
    ASSERT_TRUE(testsupport::DecodeWithLibpng(ReadFileBytes(path), back));
    // The visible block starts at (7, 4), so this corner lies well away from it. It takes the fill
    // colour and still has alpha 0.
    EXPECT_EQ(back.At(0, 0), (testsupport::Rgba{255, 0, 0, 0}));
}

TEST(CliOptimize, APaletteWithoutTransparentEntriesIsStillLeftAsDesigned) {
    testsupport::SourcePng s = testsupport::PlainPicture(PNG_COLOR_TYPE_PALETTE);
    // Each palette entry gets an alpha value, but all are opaque. Unlike the optimiser's palette
    // in the test above, this one has nothing transparent to fix, and the outcome is "left".
    s.paletteAlpha.assign(s.palette.size(), 255);
    TempDir dir;
    const std::string path = dir / "opaque-palette.png";
    WriteFileBytes(path, testsupport::EncodeWithLibpng(s));
    EXPECT_EQ(OnlyFile(RunCli({"--json", path}))["outcome"], "left");
}

TEST(CliOptimize, ZlibGoesWithEffortZeroOnly) {
    TempDir dir;
    const std::string path = dir / "sprite.png";
    const Bytes source = SpritePng(16, 12, 3);
    WriteFileBytes(path, source);
    // The first two pair --zlib with an effort other than 0; the last two give an effort that is
    // out of range or not a number. All must end with status 2.
    for (const std::vector<std::string>& mistake :
         {std::vector<std::string>{"--zlib", "-O", "2", path},
          std::vector<std::string>{"--zlib", "--optimize", "4", path},
          std::vector<std::string>{"-O", "5", path}, std::vector<std::string>{"-O", "x", path}}) {
        const CliRun run = RunCli(mistake);
        EXPECT_EQ(run.status, 2) << run.err;
    }
    // One check after the loop is enough: nothing restores the file in between, so a write by any
    // of the four runs would still show.
    EXPECT_EQ(ReadFileBytes(path), source);
    // --zlib alone and --zlib -O 0 write the same bytes.
    ASSERT_EQ(RunCli({"--zlib", path}).status, 0);
    const Bytes zlibAlone = ReadFileBytes(path);
    // Back to the source, so that both runs start from the same bytes and their results can be
    // compared.
    WriteFileBytes(path, source);
    ASSERT_EQ(RunCli({"--zlib", "-O", "0", path}).status, 0);
    EXPECT_EQ(ReadFileBytes(path), zlibAlone);
}

// --zlib writes what the window writes, whatever the source: 8-bit RGBA holding only the
// image for files with alpha, and palette files left byte for byte.
TEST(CliOptimize, ZlibWritesTheWindowsBytesForEveryKindOfSource) {
    testsupport::SourcePng chunked = testsupport::EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 8);
    chunked.textTimeGamma = true;
    const struct {
        const char* name;
        Bytes source;
        bool palette;
    } cases[] = {
        {"RGBA", SpritePng(16, 12, 3), false},
        {"RGBA with text, time and gamma", testsupport::EncodeWithLibpng(chunked), false},
        {"16-bit RGBA",
         testsupport::EncodeWithLibpng(testsupport::EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 16)),
         false},
        {"16-bit grey with alpha",
         testsupport::EncodeWithLibpng(testsupport::EdgePicture(PNG_COLOR_TYPE_GRAY_ALPHA, 16)),
         false},
        {"palette with free entries", PaletteSpritePng(20, 14, 5, false), true},
        {"palette of 256 entries", PaletteSpritePng(40, 30, 2, true), true},
    };
    for (const auto& c : cases) {
        for (const char* edges : {"ring", "mip"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + edges);
            TempDir dir;
            const std::string path = dir / "sprite.png";
            WriteFileBytes(path, c.source);
            const CliRun run = RunCli({"--zlib", "--force", "--edges", edges, path});
            ASSERT_EQ(run.status, 0) << run.err;
            const Bytes written = ReadFileBytes(path);
            if (std::string(edges) == "ring") {
                EXPECT_EQ(written, WindowResult(c.source, ".png", "", "$000000", false, 4, false));
            }
            if (c.palette) {
                EXPECT_EQ(written, c.source);
                continue;
            }
            EXPECT_EQ(ColourType(written), 6);
            EXPECT_EQ(written[24], 8);
            EXPECT_EQ(testsupport::ChunkTypes(written),
                      (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        }
    }
}

// An opaque RGBA picture stored without compression: the fix changes none of its pixels, and
// any effort writes it smaller.
Bytes CleanButLargePng() {
    testsupport::SourcePng s;
    s.width = 24;
    s.height = 16;
    s.level = 0;
    // Red repeats every 7 pixels and blue rises by 9 with each row of 24. Pixel 50 is in row 2:
    // red is 50 % 7 * 30 = 30 and blue is 2 * 9 = 18. Such a regular pattern leaves much to gain
    // over level 0.
    for (uint32_t i = 0; i < s.width * s.height; ++i) {
        s.samples.insert(s.samples.end(), {static_cast<uint16_t>(i % 7 * 30), 60,
                                           static_cast<uint16_t>(i / 24 * 9), 255});
    }
    return testsupport::EncodeWithLibpng(s);
}

TEST(CliOptimize, RecompressRewritesAnUnchangedFileOnlyWhenSmallerAndOnlyOnce) {
    TempDir dir;
    const std::string path = dir / "clean.png";
    const Bytes stored = CleanButLargePng();
    WriteFileBytes(path, stored);
    // Without the option an unchanged file stays byte for byte.
    EXPECT_EQ(OnlyFile(RunCli({"--json", path}))["outcome"], "clean");
    EXPECT_EQ(ReadFileBytes(path), stored);
    // A dry run says what it would do and writes nothing.
    EXPECT_EQ(OnlyFile(RunCli({"--json", "--dry-run", "--recompress", path}))["outcome"],
              "recompressed");
    EXPECT_EQ(ReadFileBytes(path), stored);

    const CliRun run = RunCli({"--json", "--recompress", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    const nlohmann::json& file = report["files"][0];
    EXPECT_EQ(file["outcome"], "recompressed");
    EXPECT_EQ(file["pixels_changed"], 0);
    EXPECT_EQ(file["bytes_before"], stored.size());
    EXPECT_LT(file["bytes_after"], stored.size());
    EXPECT_EQ(report["totals"]["recompressed"], 1);
    EXPECT_EQ(report["totals"]["fixed"], 0);
    EXPECT_NE(run.err.find("0 fixed, 1 recompressed, 0 already clean"), std::string::npos)
        << run.err;
    const Bytes recompressed = ReadFileBytes(path);
    EXPECT_EQ(recompressed.size(), file["bytes_after"]);
    testsupport::LibpngPicture before, after;
    ASSERT_TRUE(testsupport::DecodeWithLibpng(stored, before));
    ASSERT_TRUE(testsupport::DecodeWithLibpng(recompressed, after));
    for (uint32_t y = 0; y < before.height; ++y) {
        for (uint32_t x = 0; x < before.width; ++x) {
            const testsupport::Rgba b = before.At(x, y), a = after.At(x, y);
            EXPECT_TRUE(b.r == a.r && b.g == a.g && b.b == a.b && (a.a == -1 || a.a == b.a));
        }
    }

    // The file keeps its kind, so the second run reads it again, and finds nothing smaller.
    EXPECT_EQ(after.colorType, before.colorType);
    EXPECT_EQ(after.bitDepth, before.bitDepth);
    const CliRun second = RunCli({"--json", "--recompress", path});
    EXPECT_EQ(OnlyFile(second)["outcome"], "clean");
    EXPECT_EQ(ReadFileBytes(path), recompressed);
}

}  // namespace
}  // namespace clitest
