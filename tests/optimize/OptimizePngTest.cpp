// The optimising encoder end to end: every reduction of the colour type and its boundaries, at
// every effort, each file read back with libpng and compared word for word with the picture,
// the colours under alpha 0 included.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "optimize/OptimizeTestSupport.h"
#include "png/optimize/OptimizePng.h"
#include "support/LibpngWriter.h"

using optimizetest::DistinctWords;
using optimizetest::Opaque;
using optimizetest::ReadBack;
using optimizetest::ReadBackWithLibpng;
using optimizetest::SpritePicture;
using optimizetest::Word;
using optimizetest::WordPicture;

namespace {

// A colour type read from a PNG is one of 0, 2, 3, 4 and 6, so this value matches none of them and
// switches off the branch for otherType.
constexpr int kNoOther = -1;

struct ReductionCase {
    const char* name;
    WordPicture picture;
    int colorType;  // what an effort writes unless it writes otherType
    int bitDepth;
    // Efforts 2-4, and effort 1 on small pictures such as these, compare a palette with the
    // fewest channels that hold the picture, and either may win. Those channels at 8 bits, or
    // kNoOther.
    int otherType;
};

// A grey picture whose values are all multiples of step (opaque).
WordPicture GreySteps(uint32_t width, uint32_t height, uint32_t step) {
    WordPicture picture{width, height, {}};
    for (uint32_t i = 0; i < width * height; ++i) {
        // The product wraps at 256 and is then rounded down to a multiple of step. With step 17, i
        // = 3 gives 21 / 5 = 4 and the value 68. Steps 17, 85 and 255 divide 255 into 15, 3 and 1
        // parts, exactly the greys that 4, 2 and 1 bits can hold.
        const uint32_t v = (i * 7 / 5 * step) % 256 / step * step;
        picture.Words.push_back(Word(v, v, v, 255));
    }
    return picture;
}

// The picture with one fully transparent pixel whose hidden colour is not grey.
WordPicture WithOddHiddenPixel(WordPicture picture) {
    // Nobody sees this pixel, but its colour must survive, so one such word is enough to rule out
    // grey with alpha (type 4) and force RGBA (type 6).
    picture.At(picture.Width / 3, picture.Height / 2) = Word(10, 200, 30, 0);
    return picture;
}

// The pairs sit on either side of each limit: 256 colours fit a palette and 257 do not, 17 need
// 8-bit indices where 16 need 4, and 5 need 4 bits where 4 need 2. A 24 by 16 picture has 384
// pixels, room for the largest set of 300. Opaque greys would fit a palette too, yet type 0 is
// expected of them at every effort.
std::vector<ReductionCase> Cases() {
    return {
        {"256 colours", SpritePicture(24, 16, 256, false), 3, 8, 6},
        {"257 colours", SpritePicture(24, 16, 257, false), 6, 8, kNoOther},
        {"16 colours", SpritePicture(24, 16, 16, false), 3, 4, 6},
        {"17 colours", SpritePicture(24, 16, 17, false), 3, 8, 6},
        {"5 colours", SpritePicture(24, 16, 5, false), 3, 4, 6},
        {"4 colours", SpritePicture(24, 16, 4, false), 3, 2, 6},
        {"3 colours", SpritePicture(24, 16, 3, false), 3, 2, 6},
        {"2 colours", SpritePicture(24, 16, 2, false), 3, 1, 6},
        {"grey with alpha", SpritePicture(24, 16, 300, true), 4, 8, kNoOther},
        {"grey with alpha and one odd hidden pixel",
         WithOddHiddenPixel(SpritePicture(24, 16, 300, true)), 6, 8, kNoOther},
        {"grey with alpha in 200 colours", SpritePicture(24, 16, 200, true), 3, 8, 4},
        {"opaque colours", Opaque(SpritePicture(24, 16, 300, false)), 2, 8, kNoOther},
        {"opaque colours, 100 of them", Opaque(SpritePicture(24, 16, 100, false)), 3, 8, 2},
        {"opaque grey, 4 bits", GreySteps(24, 16, 17), 0, 4, kNoOther},
        {"opaque grey, 2 bits", GreySteps(24, 16, 85), 0, 2, kNoOther},
        {"opaque grey, 1 bit", GreySteps(24, 16, 255), 0, 1, kNoOther},
        {"opaque grey, 8 bits", Opaque(SpritePicture(24, 16, 300, true)), 0, 8, kNoOther},
        {"one hidden pixel", WordPicture{1, 1, {Word(10, 20, 30, 0)}}, 3, 1, 6},
        {"one column", SpritePicture(1, 300, 257, false), 6, 8, kNoOther},
        {"one row", SpritePicture(300, 1, 40, false), 3, 8, 6},
    };
}

TEST(OptimizePng, EveryReductionKeepsEveryPixelAtEveryEffort) {
    for (const ReductionCase& c : Cases()) {
        for (int effort = kLowestOptimizeEffort; effort <= kHighestOptimizeEffort; ++effort) {
            SCOPED_TRACE(std::string(c.name) + ", effort " + std::to_string(effort));
            const std::vector<uint8_t> file = OptimizePng(c.picture.View(), {effort, false});
            ReadBack back;
            ASSERT_TRUE(ReadBackWithLibpng(file, back));
            EXPECT_EQ(back.Words, c.picture.Words);
            if (back.ColorType == c.otherType) {
                EXPECT_EQ(back.BitDepth, 8);
                continue;
            }
            EXPECT_EQ(back.ColorType, c.colorType);
            EXPECT_EQ(back.BitDepth, c.bitDepth);
            if (back.ColorType == 3) {
                // Entries with alpha below 255 come first, so tRNS stops at the last of them.
                size_t translucent = 0;
                std::vector<uint32_t> seen;
                for (uint32_t word : c.picture.Words) {
                    if (word >> 24 != 255 &&
                        std::find(seen.begin(), seen.end(), word) == seen.end()) {
                        seen.push_back(word);
                        ++translucent;
                    }
                }
                EXPECT_EQ(static_cast<size_t>(back.Transparent), translucent);
            }
        }
    }
}

// Opaque noise of many colours, which deflate stores as it is: every candidate ties on the bands
// of rows a large image is ranked on, and the whole image decides between them.
WordPicture Noise(uint32_t width, uint32_t height) {
    WordPicture picture{width, height, {}};
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < width * height; ++i) {
        seed = seed * 1103515245 + 12345;
        picture.Words.push_back(Word(seed >> 8 & 0xFF, seed >> 16 & 0xFF, seed >> 24, 255));
    }
    return picture;
}

TEST(OptimizePng, LargeImagesKeepEveryPixel) {
    // Past a MiB of image data the default effort ranks its candidates on bands of rows and
    // chooses the final level from slices; the file must still hold every row of the winner,
    // here channels (colours) or a palette (greys).
    const WordPicture colours = SpritePicture(600, 480, 300, false);
    const WordPicture greys = SpritePicture(1100, 1000, 200, true);
    const WordPicture tied = Noise(700, 520);
    for (const WordPicture* picture : {&colours, &greys, &tied}) {
        for (int effort = kLowestOptimizeEffort; effort <= kHighestOptimizeEffort; ++effort) {
            SCOPED_TRACE(std::to_string(picture->Width) + " wide, effort " +
                         std::to_string(effort));
            ReadBack back;
            ASSERT_TRUE(ReadBackWithLibpng(OptimizePng(picture->View(), {effort, false}), back));
            EXPECT_TRUE(back.Words == picture->Words);
        }
    }
}

TEST(OptimizePng, QuickEffortComparesFormatsOnlyOnSmallImages) {
    // Up to 128 x 128 pixels effort 1 ranks a palette against channels; past that it takes the
    // palette whenever the colours fit one. Either side must keep every pixel.
    for (const uint32_t width : {128u, 129u}) {
        SCOPED_TRACE(std::to_string(width) + " wide");
        const WordPicture picture = SpritePicture(width, 128, 200, true);
        ReadBack back;
        ASSERT_TRUE(ReadBackWithLibpng(OptimizePng(picture.View(), {1, false}), back));
        EXPECT_EQ(back.Words, picture.Words);
        if (width > 128) {
            EXPECT_EQ(back.ColorType, 3);
        }
    }
}

TEST(OptimizePng, ThoroughEffortKeepsEveryPixelOnEitherSideOfItsSearchTiers) {
    // 257 colours stay RGBA: 257 bytes a row with its filter byte. The thorough search keeps
    // 16 KiB and less in one block, and splits more into blocks; 128 KiB is its next tier.
    for (uint32_t height : {63u, 64u, 510u, 511u}) {
        // At 257 bytes a row, 63 rows are 16,191 bytes and 64 are 16,448, either side of 16,384.
        // Likewise 510 rows are 131,070 bytes and 511 are 131,327, either side of 131,072.
        SCOPED_TRACE(std::to_string(height) + " rows");
        const WordPicture picture = SpritePicture(64, height, 257, false);
        ReadBack back;
        ASSERT_TRUE(
            ReadBackWithLibpng(OptimizePng(picture.View(), {kHighestOptimizeEffort, false}), back));
        // The heights were worked out for four bytes a pixel. Any other colour type would change
        // the row size and move the data away from the limits under test.
        EXPECT_EQ(back.ColorType, 6);
        EXPECT_TRUE(back.Words == picture.Words);
    }
}

// The reduction cases rely on these counts. If SpritePicture fell one word short, "257 colours"
// would quietly test the palette side of the limit.
TEST(OptimizePng, TestPicturesHoldTheColoursTheyAreMadeWith) {
    for (uint32_t colours : {2u, 16u, 17u, 256u, 257u}) {
        EXPECT_EQ(DistinctWords(SpritePicture(24, 16, colours, false).Words), colours);
    }
    EXPECT_EQ(DistinctWords(SpritePicture(24, 16, 300, true).Words), 300u);
}

// A 12 x 12 radio button of seven greys: the palette's PLTE and tRNS chunks weigh more than
// what 4-bit indexes save over grey with alpha, which efforts from 2 up try beside them.
TEST(OptimizePng, TinyIconsOfFewGreysMayLeaveThePalette) {
    WordPicture picture{12, 12, {}};
    for (uint32_t y = 0; y < 12; ++y) {
        for (uint32_t x = 0; x < 12; ++x) {
            const uint32_t d = (2 * x - 11) * (2 * x - 11) + (2 * y - 11) * (2 * y - 11);
            const uint32_t v = d < 30 ? 40 : d < 70 ? 120 : 250;
            const uint32_t a = d < 100 ? 255 : d < 130 ? 160 : d < 150 ? 60 : 0;
            picture.Words.push_back(Word(a == 0 ? 0 : v, a == 0 ? 0 : v, a == 0 ? 0 : v, a));
        }
    }
    ASSERT_LE(DistinctWords(picture.Words), 16u);
    const std::vector<uint8_t> palette = OptimizePng(picture.View(), {1, false});
    ReadBack back;
    ASSERT_TRUE(ReadBackWithLibpng(palette, back));
    EXPECT_EQ(back.ColorType, 3);
    for (int effort = 2; effort <= kHighestOptimizeEffort; ++effort) {
        SCOPED_TRACE("effort " + std::to_string(effort));
        const std::vector<uint8_t> channels = OptimizePng(picture.View(), {effort, false});
        ASSERT_TRUE(ReadBackWithLibpng(channels, back));
        EXPECT_EQ(back.ColorType, 4);
        EXPECT_EQ(back.BitDepth, 8);
        EXPECT_EQ(back.Words, picture.Words);
        EXPECT_LT(channels.size(), palette.size());
    }
}

TEST(OptimizePng, KeepRgbaWritesEightBitRgbaWhateverTheColours) {
    // Two grey words would fit a palette with 1-bit indices, so RGBA can only come from the option
    // set to true below.
    const WordPicture picture = SpritePicture(24, 16, 2, true);
    for (int effort = kLowestOptimizeEffort; effort <= kHighestOptimizeEffort; ++effort) {
        SCOPED_TRACE("effort " + std::to_string(effort));
        ReadBack back;
        ASSERT_TRUE(ReadBackWithLibpng(OptimizePng(picture.View(), {effort, true}), back));
        EXPECT_EQ(back.ColorType, 6);
        EXPECT_EQ(back.BitDepth, 8);
        EXPECT_EQ(back.Words, picture.Words);
    }
}

TEST(OptimizePng, WritesOnlyTheChunksThePixelsNeed) {
    using Chunks = std::vector<std::string>;
    // Effort 1 is used because it settles on the palette, where a higher effort might choose
    // channels and write neither PLTE nor tRNS.
    const Chunks palette =
        testsupport::ChunkTypes(OptimizePng(SpritePicture(24, 16, 16, false).View(), {1, false}));
    EXPECT_EQ(palette, (Chunks{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
    const Chunks opaque = testsupport::ChunkTypes(
        OptimizePng(Opaque(SpritePicture(24, 16, 16, false)).View(), {1, false}));
    EXPECT_EQ(opaque, (Chunks{"IHDR", "PLTE", "IDAT", "IEND"}));
    // With 300 colours no palette is possible even at effort 2, and alpha travels in the pixels,
    // so IDAT is the only chunk between header and end.
    const Chunks rgba =
        testsupport::ChunkTypes(OptimizePng(SpritePicture(24, 16, 300, false).View(), {2, false}));
    EXPECT_EQ(rgba, (Chunks{"IHDR", "IDAT", "IEND"}));
}

TEST(OptimizePng, RowsAreReadThroughTheStrideInEitherDirection) {
    const WordPicture picture = SpritePicture(20, 9, 300, false);
    const std::vector<uint8_t> expected = OptimizePng(picture.View(), {2, false});
    // The same rows with padding after each, and stored bottom-up.
    const uint32_t stride = picture.Width + 3;
    std::vector<uint32_t> padded(static_cast<size_t>(stride) * picture.Height, 0xDEADBEEFu);
    std::vector<uint32_t> bottomUp(padded.size(), 0xDEADBEEFu);
    for (uint32_t y = 0; y < picture.Height; ++y) {
        const uint32_t* row = picture.Words.data() + static_cast<size_t>(y) * picture.Width;
        std::copy(row, row + picture.Width, padded.begin() + static_cast<ptrdiff_t>(y) * stride);
        std::copy(row, row + picture.Width,
                  bottomUp.begin() + static_cast<ptrdiff_t>(picture.Height - 1 - y) * stride);
    }
    ImageView<const uint8_t> view = picture.View();
    view.Top = padded.data();
    view.RowStep = stride;
    EXPECT_EQ(OptimizePng(view, {2, false}), expected);
    view.Top = bottomUp.data() + static_cast<size_t>(picture.Height - 1) * stride;
    view.RowStep = -static_cast<ptrdiff_t>(stride);
    EXPECT_EQ(OptimizePng(view, {2, false}), expected);
}

TEST(OptimizePng, SameBytesOnEveryCallAndFromManyThreadsAtOnce) {
    // The set is larger than the 1920 pixels, so every pixel gets a word of its own.
    const WordPicture colours = SpritePicture(48, 40, 3000, false);
    const WordPicture palette = SpritePicture(48, 40, 60, false);
    for (int effort = kLowestOptimizeEffort; effort <= kHighestOptimizeEffort; ++effort) {
        SCOPED_TRACE("effort " + std::to_string(effort));
        const std::vector<uint8_t> first = OptimizePng(colours.View(), {effort, false});
        const std::vector<uint8_t> firstPalette = OptimizePng(palette.View(), {effort, false});
        // Sized before any thread starts, so that each thread writes its own element and the
        // vector never reallocates under them.
        std::vector<std::vector<uint8_t>> results(4);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < results.size(); ++t) {
            // t is captured by value because the loop goes on changing it. Odd threads encode the
            // palette picture and even ones the colours, so state shared between calls would mix
            // two different inputs.
            threads.emplace_back([&, t] {
                results[t] = OptimizePng((t % 2 ? palette : colours).View(), {effort, false});
            });
        }
        // The joins must come before the results are read, and before the vector of threads is
        // destroyed, since destroying a joinable std::thread ends the program.
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (size_t t = 0; t < results.size(); ++t) {
            EXPECT_EQ(results[t], t % 2 ? firstPalette : first) << "thread " << t;
        }
    }
}

TEST(OptimizePng, RefusesWhatItCannotEncode) {
    const WordPicture picture = SpritePicture(4, 4, 5, false);
    struct Refusal {
        const char* name;
        ImageView<const uint8_t> view;
        int effort;
    };
    ImageView<const uint8_t> good = picture.View();
    auto with = [&](auto change) {
        ImageView<const uint8_t> view = good;
        change(view);
        return view;
    };
    const Refusal refusals[] = {
        {"effort 0", good, 0},
        {"effort 5", good, 5},
        {"no rows", with([](ImageView<const uint8_t>& v) { v.Top = nullptr; }), 2},
        {"no width", with([](ImageView<const uint8_t>& v) { v.Width = 0; }), 2},
        {"no height", with([](ImageView<const uint8_t>& v) { v.Height = 0; }), 2},
        {"width past 65535", with([](ImageView<const uint8_t>& v) { v.Width = 65536; }), 2},
        {"height past 65535", with([](ImageView<const uint8_t>& v) { v.Height = 65536; }), 2},
        {"rows overlap", with([](ImageView<const uint8_t>& v) { v.RowStep = 3; }), 2},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_THROW(OptimizePng(refusal.view, {refusal.effort, false}), EPngOptimizeError)
            << refusal.name;
    }
}

}  // namespace
