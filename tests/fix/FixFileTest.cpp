// The per-file fix on its own. This executable links the fix library without anything above
// it, so a call from app/fix into the window's pipelines, the settings or the command line
// fails to link here. The formats are found by extension whatever its case, and a result
// written to another path leaves the source byte for byte and holds what a fix in place makes.
#include "app/fix/FileFix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/fix/ImageFormats.h"
#include "png/PngCodecRegistration.h"
#include "support/BmpFile.h"
#include "support/TestSupport.h"

using testsupport::Bytes;
using testsupport::PathExists;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

TEST(ImageFormats, FindsTheFormatByItsExtensionInAnyCase) {
    const struct {
        const char* path;
        const char* format;  // null: no format
    } cases[] = {
        {"sprite.png", "PNG"},      {"dir/Icon.BMP", "BMP"}, {"a.b/Sheet.Png", "PNG"},
        {"notes.png.txt", nullptr}, {"photo.jpeg", nullptr}, {"dir.png/noext", nullptr},
        {"png", nullptr},
    };
    for (const auto& c : cases) {
        const ImageFormat* format = FindImageFormat(c.path);
        EXPECT_EQ(format ? format->Name : "none", std::string(c.format ? c.format : "none"))
            << c.path;
    }
}

struct SourceCase {
    const char* name;
    Bytes (*bytes)();
};

Bytes PngWithAlpha() {
    return ReadFileBytes(testsupport::TestDataDir() + "/pngsuite/basn6a08.png");
}

// One visible pixel amid transparent ones that hide black: the fix gives them its colour.
Bytes BmpWithAlpha() {
    std::vector<uint32_t> words(9, 0x00000000u);
    words[4] = 0xFF3060C0u;
    return testsupport::Make32BitBmp(3, 3, words);
}

const SourceCase kSources[] = {{"png", PngWithAlpha}, {"bmp", BmpWithAlpha}};

TEST(FixFile, ToAnotherTargetLeavesTheSourceAndWritesWhatAFixInPlaceWrites) {
    static TPngCodecRegistration codec;
    for (const SourceCase& c : kSources) {
        TempDir dir;
        const Bytes source = c.bytes();
        const std::string extension = std::string(".") + c.name;
        WriteFileBytes(dir / ("in-place" + extension), source);
        WriteFileBytes(dir / ("source" + extension), source);
        FixOptions options;
        options.Filter.FillColor = 0x00FF8000;

        const FileResult inPlace =
            FixFile(dir / ("in-place" + extension), dir / ("in-place" + extension), options);
        const std::string target = dir / ("new/folders/target" + extension);
        const FileResult copied = FixFile(dir / ("source" + extension), target, options);

        ASSERT_EQ(inPlace.Outcome, FileOutcome::Fixed) << c.name << ": " << inPlace.Reason;
        ASSERT_EQ(copied.Outcome, FileOutcome::Fixed) << c.name << ": " << copied.Reason;
        EXPECT_NE(ReadFileBytes(dir / ("in-place" + extension)), source) << c.name;
        EXPECT_EQ(ReadFileBytes(dir / ("source" + extension)), source) << c.name;
        EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(dir / ("in-place" + extension))) << c.name;
    }
}

TEST(FixFile, APathOfNoFormatIsLeftAndNothingIsWritten) {
    TempDir dir;
    WriteFileBytes(dir / "notes.txt", PngWithAlpha());
    const FileResult result = FixFile(dir / "notes.txt", dir / "out/notes.txt", FixOptions{});
    EXPECT_EQ(result.Outcome, FileOutcome::LeftAsDesigned);
    EXPECT_EQ(result.Reason, "not a PNG or BMP file");
    EXPECT_FALSE(PathExists(dir / "out"));
}

}  // namespace

namespace {

// ImageMagick's BMP with alpha: a V5 header, BI_BITFIELDS, masks in the plain byte order. The
// window's rule leaves it alone; the command line asks for it to be fixed, and the file keeps
// its header and masks.
TEST(FixFile, ABmpWithAlphaMasksIsFixedOnlyWhenAsked) {
    static TPngCodecRegistration codec;
    const Bytes source = ReadFileBytes(testsupport::TestDataDir() + "/bmp/im-v5-bitfields.bmp");
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked" : "the window's rule");
        TempDir dir;
        WriteFileBytes(dir / "a.bmp", source);
        FixOptions options;
        options.Force = false;
        options.CountChanges = true;
        options.Codec.BmpDecode.AlphaMasks = asked;
        const FileResult result = FixFile(dir / "a.bmp", dir / "a.bmp", options);
        const Bytes after = ReadFileBytes(dir / "a.bmp");
        if (!asked) {
            EXPECT_EQ(result.Outcome, FileOutcome::LeftAsDesigned);
            EXPECT_EQ(result.Reason, "32-bit BMP with colour masks");
            EXPECT_EQ(after, source);
            continue;
        }
        EXPECT_EQ(result.Outcome, FileOutcome::Fixed) << result.Reason;
        ASSERT_EQ(after.size(), source.size());
        const size_t dataOffset = 138;  // 14 + the 124-byte V5 header
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + dataOffset, after.begin()));
        EXPECT_NE(after, source);
    }
}

}  // namespace
