// Every PngSuite image the codec reads is written back under several encoder settings, and
// libpng must decode the written file to the very pixels the codec decoded from the original:
// all colour types and depths, both interlace methods, all five filter types, stored and
// compressed deflate blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png/EncoderTestSupport.h"
#include "png/PngTestSupport.h"
#include "png/TPNGObject.h"
#include "support/TestSupport.h"

namespace {

std::string SuiteDir() {
    return testsupport::TestDataDir() + "/pngsuite";
}

// The suite's valid images; the names of broken ones start with "x".
std::vector<std::string> ValidSuiteFiles() {
    std::vector<std::string> names;
    for (const std::string& name : testsupport::ListFolder(SuiteDir())) {
        if (name.size() > 4 && name.substr(name.size() - 4) == ".png" && name[0] != 'x') {
            names.push_back(name);
        }
    }
    return names;
}

struct SaveSettings {
    const char* name;
    int interlaceMode;  // -1 keeps the mode the file was read with
    uint8_t filterSet;
    uint8_t level;
};

class RoundTripPngSuite : public ::testing::TestWithParam<SaveSettings> {};

// Compares the colours libpng reads from the saved stream with those the codec decoded; alpha
// only where the codec has an alpha buffer (libpng turns palette transparency into alpha).
void ExpectSamePixels(const TPNGObject& original, const encodertest::LibpngPicture& written) {
    ASSERT_EQ(written.width, static_cast<uint32_t>(original.WidthInPixels()));
    ASSERT_EQ(written.height, static_cast<uint32_t>(original.HeightInPixels()));
    int mismatches = 0;
    for (uint32_t y = 0; y < written.height && mismatches < 5; ++y) {
        for (uint32_t x = 0; x < written.width && mismatches < 5; ++x) {
            const pngtest::Rgba expected = pngtest::DecodedColour(original, x, y);
            pngtest::Rgba actual = written.At(x, y);
            if (expected.a < 0) {
                actual.a = -1;
            }
            if (!(expected == actual)) {
                ++mismatches;
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): decoded " << expected
                              << ", libpng reads " << actual;
            }
        }
    }
}

TEST_P(RoundTripPngSuite, LibpngReadsBackThePixelsWeDecoded) {
    const SaveSettings& settings = GetParam();
    size_t written = 0;
    for (const std::string& name : ValidSuiteFiles()) {
        SCOPED_TRACE(name);
        TPNGObject image;
        if (pngtest::LoadInto(image, testsupport::ReadFileBytes(SuiteDir() + "/" + name)) != "") {
            continue;  // only images the codec reads are written back
        }
        if (settings.interlaceMode >= 0) {
            image.InterlaceMode = static_cast<uint8_t>(settings.interlaceMode);
        }
        image.EncoderFilterSet = settings.filterSet;
        image.DeflateLevel = settings.level;
        const pngtest::Bytes saved = pngtest::SaveToBytes(image);
        encodertest::LibpngPicture picture;
        std::string error;
        ASSERT_TRUE(encodertest::DecodeWithLibpng(saved, picture, &error)) << error;
        if (settings.interlaceMode >= 0) {
            EXPECT_EQ(picture.interlace, settings.interlaceMode);
        }
        ExpectSamePixels(image, picture);
        ++written;
    }
    // The suite holds well over a hundred valid images; nearly all must have been tried.
    EXPECT_GT(written, 140u);
}

INSTANTIATE_TEST_SUITE_P(Encoder, RoundTripPngSuite,
                         ::testing::Values(SaveSettings{"AsLoaded", -1, 0x02, 7},
                                           SaveSettings{"AllFiltersSequential", 0, 0x1F, 9},
                                           SaveSettings{"AllFiltersAdam7", 1, 0x1F, 6},
                                           SaveSettings{"PaethStoredAdam7", 1, 0x10, 0},
                                           SaveSettings{"AverageUpSequential", 0, 0x0C, 1}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
