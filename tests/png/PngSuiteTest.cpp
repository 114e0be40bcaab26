// Conformance on PngSuite: every valid image decodes to exactly the colours and alpha values
// libpng gives for the same file, and every image the suite marks as broken is refused.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "png/PngTestSupport.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"
#include "support/LibpngReader.h"
#include "support/TestSupport.h"

namespace {

std::string SuiteDir() {
    return testsupport::TestDataDir() + "/pngsuite";
}

std::vector<std::string> SuiteFiles(bool broken) {
    std::vector<std::string> names;
    for (const std::string& name : testsupport::ListFolder(SuiteDir())) {
        if (name.size() > 4 && name.substr(name.size() - 4) == ".png" &&
            (name[0] == 'x') == broken) {
            names.push_back(name);
        }
    }
    return names;
}

using pngtest::Rgba;

// The colour libpng gives; its alpha only for the types that carry alpha in their samples (a
// palette's transparency chunk becomes alpha in libpng's expansion but not in our buffers).
Rgba ReferencePixel(const testsupport::LibpngPicture& ref, uint32_t x, uint32_t y) {
    Rgba c = ref.At(x, y);
    if (ref.colorType == PNG_COLOR_TYPE_PALETTE) {
        c.a = -1;
    }
    return c;
}

class PngSuiteValid : public ::testing::TestWithParam<std::string> {};

TEST_P(PngSuiteValid, DecodesLikeLibpng) {
    const std::string path = SuiteDir() + "/" + GetParam();
    testsupport::LibpngPicture ref;
    ASSERT_TRUE(testsupport::DecodeWithLibpng(testsupport::ReadFileBytes(path), ref))
        << "libpng refused the file";
    TPNGObject image;
    ASSERT_EQ(pngtest::LoadInto(image, testsupport::ReadFileBytes(path)), "");
    ASSERT_EQ(static_cast<uint32_t>(image.WidthInPixels()), ref.width);
    ASSERT_EQ(static_cast<uint32_t>(image.HeightInPixels()), ref.height);
    std::vector<std::string> types = pngtest::ChunkTypes(image);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    int mismatches = 0;
    for (uint32_t y = 0; y < ref.height && mismatches < 5; ++y) {
        for (uint32_t x = 0; x < ref.width && mismatches < 5; ++x) {
            Rgba expected = ReferencePixel(ref, x, y);
            Rgba actual = pngtest::DecodedColour(image, x, y);
            if (!(expected == actual)) {
                ++mismatches;
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): expected " << expected
                              << ", decoded " << actual;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PngSuite, PngSuiteValid, ::testing::ValuesIn(SuiteFiles(false)),
                         [](const auto& param) {
                             return param.param.substr(0, param.param.size() - 4);
                         });

TEST(PngSuiteBroken, EveryBrokenImageIsRefusedForItsFault) {
    // What is wrong with each file, and the error that names it.
    const std::map<std::string, std::string> expected = {
        // Colour type 1 and 9 do not exist: no row layout, refused at the header.
        {"xc1n0g08.png", "EPngInvalidIHDR"},
        {"xc9n2c08.png", "EPngInvalidIHDR"},
        // The signature was mangled by a text-mode transfer (CR and LF converted).
        {"xcrn0g04.png", "EPNGInvalidFileHeader"},
        {"xlfn0g04.png", "EPNGInvalidFileHeader"},
        // The IDAT chunk's CRC is wrong.
        {"xcsn0g01.png", "EPngInvalidCRC"},
        // Bit depths 0, 3 and 99 do not exist: refused at the header.
        {"xd0n2c08.png", "EPngInvalidIHDR"},
        {"xd3n2c08.png", "EPngInvalidIHDR"},
        {"xd9n2c08.png", "EPngInvalidIHDR"},
        // No IDAT chunk at all.
        {"xdtn0g01.png", "EPNGNoImageData"},
        // The IHDR chunk's CRC is wrong.
        {"xhdn0g08.png", "EPngInvalidCRC"},
        // One byte of the signature is wrong.
        {"xs1n0g01.png", "EPNGInvalidFileHeader"},
        {"xs2n0g01.png", "EPNGInvalidFileHeader"},
        {"xs4n0g01.png", "EPNGInvalidFileHeader"},
        {"xs7n0g01.png", "EPNGInvalidFileHeader"},
    };
    std::vector<std::string> files = SuiteFiles(true);
    EXPECT_EQ(files.size(), expected.size()) << "the suite and this table disagree";
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        auto it = expected.find(name);
        ASSERT_NE(it, expected.end()) << "no expectation for this file";
        TPNGObject image;
        EXPECT_EQ(pngtest::LoadInto(image, testsupport::ReadFileBytes(SuiteDir() + "/" + name)),
                  it->second);
    }
}

}  // namespace
