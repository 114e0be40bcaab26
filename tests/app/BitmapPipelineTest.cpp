/*
 * Runs small BMP files, built in memory, through load, filter and save in a real temporary folder
 * and compares the bytes on disk afterwards. The expected filtered file is built from the same
 * BmpFile as the input with only its pixels exchanged, so a changed header fails as surely as a
 * wrong pixel. Each test also lists the folder, which shows a temporary file left behind or a file
 * made by mistake. Write failures are forced through a hook that outlives the test setting it, so
 * the fixture has to clear it.
 */
#include "app/BitmapPipeline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "durable/SafeFileWriter.h"
#include "filter/FilterAlphaEdges.h"
#include "platform/TBitmap.h"
#include "support/BmpFile.h"
#include "support/TestSupport.h"

using testsupport::BmpFile;
using testsupport::Bytes;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::Rows32;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// The pipeline's fixtures are three pixels wide, so 24- and 16-bit rows carry padding.
BmpFile ThreeByTwo() {
    BmpFile file;
    file.width = 3;
    file.xPelsPerMeter = 2835;
    return file;
}

BmpFile WithGreyTable(BmpFile file) {
    file.colorTable = testsupport::GreyRamp(256);
    file.colorsUsed = 256;
    return file;
}

// Opaque blue in the top-left corner, a faint green pixel the threshold clears, and a
// transparent pixel with a stray colour.
const std::vector<uint32_t> kEdgeImage = {0xFF0000FF, 0x00000000, 0x7F00FF00,
                                          0x00123456, 0x00000000, 0x00000000};
// The clear pixels that touch the opaque blue one, diagonals included, take its colour with alpha
// 0. The right column has no opaque neighbour and takes the fill colour, and the green pixel lends
// its colour to none.
const std::vector<uint32_t> kEdgeImageFiltered = {0xFF0000FF, 0x000000FF, 0x00FF8000,
                                                  0x000000FF, 0x000000FF, 0x00FF8000};
// The threshold sits one above the faint pixel's alpha, 0x7F = 127, so that pixel tests the
// boundary.
const FilterSettings kSettings{128, true, 0x00FF8000};

BmpFile EdgeFile(bool topDown) {
    BmpFile file = ThreeByTwo();
    // A negative height marks a top-down BMP. Rows32 must get the same flag, or the header and the
    // stored row order would disagree.
    file.height = topDown ? -2 : 2;
    file.pixels = Rows32(kEdgeImage, 3, topDown);
    return file;
}

// The edge file after filtering with kSettings: headers as they were, new pixels.
Bytes FilteredEdgeFile(bool topDown) {
    BmpFile file = EdgeFile(topDown);
    file.pixels = Rows32(kEdgeImageFiltered, 3, topDown);
    return file.Build();
}

TEST(ProcessBitmap, FiltersA32BitFileInItsOwnRowOrder) {
    for (bool topDown : {false, true}) {
        TempDir dir;
        std::string path = dir / "edge.bmp";
        WriteFileBytes(path, EdgeFile(topDown).Build());

        ProcessBitmap(path, kSettings);

        EXPECT_EQ(ReadFileBytes(path), FilteredEdgeFile(topDown))
            << (topDown ? "top-down" : "bottom-up");
        EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"edge.bmp"});
    }
}

// Files the tool must not touch: each stays byte for byte and nothing is left beside it.
TEST(ProcessBitmap, LeavesUnusableFilesByteForByte) {
    struct Unusable {
        const char* name;
        Bytes content;
    };
    std::vector<Unusable> files;
    {
        BmpFile f = ThreeByTwo();
        f.bitCount = 24;
        // Three pixels of 3 bytes make 9, padded to a multiple of four: 12 bytes a row. The 8- and
        // 16-bit rows below pad 3 to 4 and 6 to 8.
        f.pixels = Bytes(2 * 12, 0x40);
        files.push_back({"24-bit", f.Build()});
    }
    {
        BmpFile f = WithGreyTable(ThreeByTwo());
        f.bitCount = 8;
        f.pixels = Bytes(2 * 4, 0);
        files.push_back({"8-bit", f.Build()});
    }
    {
        BmpFile f = ThreeByTwo();
        f.bitCount = 16;
        f.pixels = Bytes(2 * 8, 0);
        files.push_back({"16-bit", f.Build()});
    }
    {
        BmpFile f = EdgeFile(false);
        f.compression = 3;  // bit fields, with an alpha-looking top byte
        // The masks name red, green and blue only, so the top byte is not declared as alpha.
        f.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
        files.push_back({"32-bit bit fields", f.Build()});
    }
    {
        BmpFile f = ThreeByTwo();
        f.pixels = Rows32({0x00FFFFFF, 0x00000000, 0x00808080, 0x00FFFFFF, 0x00000000, 0x00808080},
                          3, false);
        files.push_back({"32-bit, fourth byte 0 everywhere", f.Build()});
    }
    {
        BmpFile f = WithGreyTable(ThreeByTwo());
        f.bitCount = 8;
        f.compression = 1;  // run-length
        // The pair 0, 1 is the run-length code for the end of the bitmap, so the stream is
        // complete though it draws no pixel.
        f.pixels = {0, 1};
        files.push_back({"run-length 8-bit", f.Build()});
    }
    {
        Bytes b = EdgeFile(false).Build();
        b[0] = 'M';
        files.push_back({"bad signature", b});
    }
    {
        Bytes b = EdgeFile(false).Build();
        // The file header takes 14 bytes, so this ends 16 bytes into the 40-byte info header.
        b.resize(30);
        files.push_back({"cut inside the header", b});
    }
    {
        Bytes b = EdgeFile(false).Build();
        b.resize(54 + 8);  // a third of the pixel data
        files.push_back({"less than half of the pixels", b});
    }
    {
        Bytes b = EdgeFile(false).Build();
        // Byte 10 is the low byte of the little-endian offset; the headers end only at 54.
        b[10] = 20;  // data offset inside the info header
        files.push_back({"data offset inside the header", b});
    }
    files.push_back({"empty file", Bytes{}});

    for (const Unusable& file : files) {
        TempDir dir;
        std::string path = dir / "image.bmp";
        WriteFileBytes(path, file.content);
        // Checked apart from the pipeline run: unchanged bytes alone could also come from a failed
        // save.
        EXPECT_EQ(LoadBitmapFile(path), nullptr) << file.name;
        ProcessBitmap(path, kSettings);
        EXPECT_EQ(ReadFileBytes(path), file.content) << file.name;
        EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"image.bmp"}) << file.name;
    }
}

TEST(ProcessBitmap, SkipsWhatIsNotARegularFile) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "folder.bmp").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.bmp").c_str(), 0644), 0);
    for (const char* name : {"missing.bmp", "folder.bmp", "pipe.bmp"}) {
        EXPECT_EQ(LoadBitmapFile(dir / name), nullptr) << name;
        ProcessBitmap(dir / name, kSettings);  // must return at once, not wait on the pipe
    }
    // The missing name must not have been created either.
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"folder.bmp", "pipe.bmp"}));
}

TEST(ProcessBitmap, ReadOnlyFileKeepsItsContent) {
    TempDir dir;
    std::string path = dir / "locked.bmp";
    Bytes original = EdgeFile(false).Build();
    WriteFileBytes(path, original);
    // A rename needs write permission on the folder, not on the file it replaces, so this mode
    // alone would not stop a write that goes through a temporary file.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

    ASSERT_NE(LoadBitmapFile(path), nullptr);  // it is a usable file, only the write fails
    ProcessBitmap(path, kSettings);

    EXPECT_EQ(ReadFileBytes(path), original);
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"locked.bmp"});
}

class FailingWrite : public testing::TestWithParam<SafeWriteStep> {
protected:
    // Done here rather than at the end of the test, since a failed ASSERT returns from the body
    // early.
    void TearDown() override { SetSafeWriteFaultHook(nullptr); }
};

TEST_P(FailingWrite, LeavesOriginalAndNoTemporaryFile) {
    TempDir dir;
    std::string path = dir / "edge.bmp";
    Bytes original = EdgeFile(false).Build();
    WriteFileBytes(path, original);
    SafeWriteStep failing = GetParam();
    // The hook answers false at the step under test and true at the others, so the steps before it
    // really run and leave something to clean up.
    SetSafeWriteFaultHook([failing](SafeWriteStep step) { return step != failing; });

    auto image = LoadBitmapFile(path);
    ASSERT_NE(image, nullptr);
    FilterAlphaEdges(*image, kSettings.Threshold, kSettings.Average, kSettings.FillColor);
    // True does not mean that the file was written: it is expected here whichever step fails, so
    // only the bytes on disk tell the outcome.
    EXPECT_TRUE(SaveBitmapFile(path, *image));

    // Flushing the folder comes after the rename, so the file may then hold the complete new
    // content; any earlier failure must leave the original.
    Bytes now = ReadFileBytes(path);
    // An unchanged file is accepted for this step too and falls to the other branch; a mixture of
    // old and new bytes passes neither.
    if (failing == SafeWriteStep::FlushFolder && now != original) {
        EXPECT_EQ(now, FilteredEdgeFile(false));
    } else {
        EXPECT_EQ(now, original);
    }
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"edge.bmp"});
}

std::string StepName(const testing::TestParamInfo<SafeWriteStep>& param) {
    return SafeWriteStepName(param.param);
}

// Each step becomes a test of its own, named by StepName. A step added to SafeWriteStep must be
// listed here as well, or its failure goes untested.
INSTANTIATE_TEST_SUITE_P(EveryStep, FailingWrite,
                         testing::Values(SafeWriteStep::CreateTemp, SafeWriteStep::Write,
                                         SafeWriteStep::FlushFile, SafeWriteStep::Rename,
                                         SafeWriteStep::FlushFolder),
                         StepName);

TEST(SaveBitmapFile, GivesTrueWhenTheFolderIsMissing) {
    TempDir dir;
    BmpFile file = EdgeFile(false);
    std::string source = dir / "edge.bmp";
    WriteFileBytes(source, file.Build());
    auto image = LoadBitmapFile(source);
    ASSERT_NE(image, nullptr);
    // The image is a good one, so the missing folder is the only obstacle; the listing below shows
    // that "no" was not created on the way.
    EXPECT_TRUE(SaveBitmapFile(dir / "no/such/folder/edge.bmp", *image));
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"edge.bmp"});
}

}  // namespace
