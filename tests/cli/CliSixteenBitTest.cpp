// 16-bit sources through every effort and edge mode: what libpng reads back at full depth from
// the written file holds every visible sample and every alpha of the source exactly, the low
// bytes included, and the file is 8-bit only where 8 bits hold every sample. --scale16 asks
// for the high bytes alone, and the report says so.
#include <gtest/gtest.h>
#include <png.h>

#include <nlohmann/json.hpp>

#include "cli/CliProcess.h"
#include "support/LibpngReader.h"
#include "support/LibpngWriter.h"

namespace clitest {
namespace {

using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WidePicture;
using testsupport::WriteFileBytes;

// -t 3 clears alpha below 3 x 257 = 771.
constexpr int kThreshold = 3;
constexpr uint32_t kAlphaLimit = kThreshold * 257;

// A sprite of 16-bit samples: a visible shape with soft edges, faint alpha on both sides of the
// threshold, and colours under alpha 0. lowBytes false makes every sample 257 times a byte.
Bytes WideSprite(int colorType, bool lowBytes, int interlace) {
    testsupport::SourcePng s;
    s.width = 23;
    s.height = 17;
    s.bitDepth = 16;
    s.colorType = colorType;
    s.interlace = interlace;
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            const uint32_t dx = x > 11 ? x - 11 : 11 - x;
            const uint32_t dy = y > 8 ? y - 8 : 8 - y;
            const uint32_t distance = dx + dy;
            uint32_t alpha = distance < 5 ? 65535 : distance < 8 ? 9000 * (8 - distance) : 0;
            if (x == 2 && y == 3) {
                alpha = 300;  // cleared by the threshold
            } else if (x == 20 && y == 14) {
                alpha = kAlphaLimit;  // kept
            }
            const auto sample = [&](uint32_t seed) {
                const uint32_t high = (seed * 37 + x * 11 + y * 5) & 0xFF;
                const uint32_t low = lowBytes ? (seed * 13 + x * 7 + y * 3 + 1) & 0xFF : high;
                return static_cast<uint16_t>(high << 8 | low);
            };
            const auto a =
                static_cast<uint16_t>(lowBytes || alpha % 257 == 0 ? alpha : alpha / 257 * 257);
            if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
                s.samples.insert(s.samples.end(), {sample(1), a});
            } else {
                s.samples.insert(s.samples.end(), {sample(1), sample(2), sample(3), a});
            }
        }
    }
    return testsupport::EncodeWithLibpng(s);
}

struct Source {
    const char* name;
    Bytes bytes;
    bool eightBitsHold;  // every sample's low byte equals its high byte
};

std::vector<Source> Sources() {
    const std::string suite = testsupport::TestDataDir() + "/pngsuite/";
    return {
        {"Rgba16", WideSprite(PNG_COLOR_TYPE_RGB_ALPHA, true, PNG_INTERLACE_NONE), false},
        {"GreyAlpha16", WideSprite(PNG_COLOR_TYPE_GRAY_ALPHA, true, PNG_INTERLACE_NONE), false},
        {"Rgba16Exact", WideSprite(PNG_COLOR_TYPE_RGB_ALPHA, false, PNG_INTERLACE_NONE), true},
        {"Rgba16Interlaced", WideSprite(PNG_COLOR_TYPE_RGB_ALPHA, true, PNG_INTERLACE_ADAM7),
         false},
        {"PngSuiteBasi6a16", ReadFileBytes(suite + "basi6a16.png"), false},
        {"PngSuiteBasn4a16", ReadFileBytes(suite + "basn4a16.png"), false},
    };
}

WidePicture Decoded(const Bytes& file) {
    WidePicture picture;
    std::string error;
    EXPECT_TRUE(testsupport::DecodeWithLibpngAt16(file, picture, &error)) << error;
    return picture;
}

// Every pixel whose alpha the threshold keeps holds the source's four samples; every other
// pixel has alpha 0.
void ExpectSamplesKept(const WidePicture& source, const WidePicture& written) {
    ASSERT_EQ(written.width, source.width);
    ASSERT_EQ(written.height, source.height);
    ASSERT_EQ(written.words.size(), source.words.size());
    int wrong = 0;
    for (size_t i = 0; i < source.words.size() && wrong < 5; ++i) {
        const uint64_t want = source.words[i];
        const uint64_t got = written.words[i];
        const bool kept = (want >> 48) >= kAlphaLimit;
        const bool right = kept ? got == want : (got >> 48) == 0;
        if (!right) {
            ++wrong;
            ADD_FAILURE() << "pixel " << i % source.width << "," << i / source.width << ": "
                          << std::hex << got << " for " << want;
        }
    }
}

class CliSixteenBit : public testing::TestWithParam<size_t> {};

TEST_P(CliSixteenBit, EveryEffortAndEdgeModeKeepsEverySampleAtFullDepth) {
    const Source source = Sources()[GetParam()];
    const WidePicture original = Decoded(source.bytes);
    ASSERT_EQ(original.bitDepth, 16);
    TempDir dir;
    const std::string path = dir / "sprite.png";
    for (const char* edges : {"ring", "mip", "best"}) {
        for (int effort = 0; effort <= 4; ++effort) {
            SCOPED_TRACE(std::string(edges) + " -O " + std::to_string(effort));
            WriteFileBytes(path, source.bytes);
            std::vector<std::string> args = {"-t", std::to_string(kThreshold), "--edges", edges,
                                             "-O", std::to_string(effort),     path};
            // A fill colour for the ring, the cheapest colours where no scale looks for mip, and
            // every other effort in linear light for best.
            if (std::string(edges) == "ring") {
                args.insert(args.begin(), {"--fill", "#FFFFFF"});
            } else if (std::string(edges) == "mip") {
                args.insert(args.begin(), {"--fill", "auto"});
            } else if (effort % 2 == 1) {
                args.insert(args.begin(), "--linear");  // the best fit in linear light
            }
            const CliRun run = RunCli(args);
            ASSERT_EQ(run.status, 0) << run.err;
            const WidePicture written = Decoded(ReadFileBytes(path));
            EXPECT_EQ(written.interlace, PNG_INTERLACE_NONE);
            if (effort == 0) {
                EXPECT_EQ(written.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
                EXPECT_EQ(written.bitDepth, 16);
            } else if (source.eightBitsHold) {
                EXPECT_LE(written.bitDepth, 8);
            } else {
                EXPECT_EQ(written.bitDepth, 16);
            }
            ExpectSamplesKept(original, written);
        }
    }
    // One image through standard input and output takes the same path.
    WriteFileBytes(dir / "input.png", source.bytes);
    for (int effort : {0, 2}) {
        SCOPED_TRACE("standard input, -O " + std::to_string(effort));
        CliLaunch launch;
        launch.input = dir / "input.png";
        const CliRun run =
            RunCli({"-t", std::to_string(kThreshold), "-O", std::to_string(effort), "-"}, launch);
        ASSERT_EQ(run.status, 0) << run.err;
        const WidePicture written = Decoded(Bytes(run.out.begin(), run.out.end()));
        EXPECT_EQ(written.bitDepth, source.eightBitsHold && effort != 0 ? 8 : 16);
        ExpectSamplesKept(original, written);
    }
}

// --scale16 writes 8 bits, each visible sample its source's high byte, and the text and JSON
// reports say the low bytes went; without it nothing says so.
TEST(CliSixteenBitScale, Scale16KeepsTheHighBytesAndTheReportsSaySo) {
    const Bytes source = WideSprite(PNG_COLOR_TYPE_RGB_ALPHA, true, PNG_INTERLACE_NONE);
    const WidePicture original = Decoded(source);
    TempDir dir;
    const std::string path = dir / "sprite.png";
    for (bool scale : {true, false}) {
        for (bool json : {false, true}) {
            SCOPED_TRACE(std::string(scale ? "--scale16" : "16 bits") + (json ? " --json" : ""));
            WriteFileBytes(path, source);
            std::vector<std::string> args = {"-t", std::to_string(kThreshold), path};
            args.insert(args.begin(), json ? "--json" : "-v");
            if (scale) {
                args.insert(args.begin(), "--scale16");
            }
            const CliRun run = RunCli(args);
            ASSERT_EQ(run.status, 0) << run.err;
            const WidePicture written = Decoded(ReadFileBytes(path));
            if (json) {
                const nlohmann::json file = nlohmann::json::parse(run.out)["files"][0];
                EXPECT_EQ(file.value("scaled16", false), scale);
            } else {
                EXPECT_EQ(run.err.find("16-bit samples scaled to 8 bits") != std::string::npos,
                          scale)
                    << run.err;
            }
            if (!scale) {
                EXPECT_EQ(written.bitDepth, 16);
                continue;
            }
            EXPECT_LE(written.bitDepth, 8);
            ASSERT_EQ(written.words.size(), original.words.size());
            for (size_t i = 0; i < original.words.size(); ++i) {
                if ((original.words[i] >> 48) < kAlphaLimit) {
                    continue;
                }
                // Each sample's high byte, widened back by libpng as v x 257.
                uint64_t high = 0;
                for (unsigned c = 0; c < 4; ++c) {
                    high |= (original.words[i] >> (16 * c + 8) & 0xFF) * 257 << (16 * c);
                }
                ASSERT_EQ(written.words[i], high) << "pixel " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, CliSixteenBit, testing::Range<size_t>(0, Sources().size()),
                         [](const testing::TestParamInfo<size_t>& param) {
                             return std::string(Sources()[param.param].name);
                         });

}  // namespace
}  // namespace clitest
