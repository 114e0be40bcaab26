// Conformance on PngSuite: every valid image decodes to exactly the colours and alpha values
// libpng gives for the same file, and every image the suite marks as broken is refused.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "png/PngTestSupport.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"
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

// A picture as libpng decodes it with 16-bit samples cut to their high byte, palettes and
// low-depth grey expanded to 8-bit samples and transparency chunks not turned into alpha.
struct Reference {
    uint32_t width = 0;
    uint32_t height = 0;
    int colorType = 0;
    int channels = 0;
    std::vector<std::vector<uint8_t>> rows;
};

void IgnoreWarning(png_structp, png_const_charp) {}

bool DecodeWithLibpng(const std::string& path, Reference& out) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return false;
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &IgnoreWarning);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rowPointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.colorType = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    if (depth == 16) {
        png_set_strip_16(png);  // the high byte, unlike png_set_scale_16, which rounds
    }
    if (out.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (out.colorType == PNG_COLOR_TYPE_GRAY && depth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.channels = png_get_channels(png, info);
    out.rows.assign(out.height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
    for (auto& row : out.rows) {
        rowPointers.push_back(row.data());
    }
    png_read_image(png, rowPointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

using pngtest::Rgba;

// The colour the reference gives; alpha only for the types that carry it in their samples.
Rgba ReferencePixel(const Reference& ref, uint32_t x, uint32_t y) {
    const uint8_t* p = ref.rows[y].data() + static_cast<size_t>(x) * ref.channels;
    switch (ref.colorType) {
        case PNG_COLOR_TYPE_GRAY:
            return {p[0], p[0], p[0], -1};
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return {p[0], p[0], p[0], p[1]};
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return {p[0], p[1], p[2], p[3]};
        default:  // RGB, and palettes expanded to RGB (plus alpha from tRNS, not compared)
            return {p[0], p[1], p[2], -1};
    }
}

class PngSuiteValid : public ::testing::TestWithParam<std::string> {};

TEST_P(PngSuiteValid, DecodesLikeLibpng) {
    const std::string path = SuiteDir() + "/" + GetParam();
    Reference ref;
    ASSERT_TRUE(DecodeWithLibpng(path, ref)) << "libpng refused the file";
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
