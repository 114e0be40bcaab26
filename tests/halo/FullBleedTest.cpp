#include "tools/halo/FullBleed.h"

#include <gtest/gtest.h>

#include "platform/TBitmap.h"
#include "support/WordImages.h"

namespace {

using testsupport::MakeWordImage;
using testsupport::Words;
using testsupport::WordsOf;

constexpr uint32_t kClear = 0x00000000;

// Red 200 and blue 201 in the top corners of 3 x 3. First ring: (1, 0) and (1, 1) see both,
// (100, 0, 100.5 -> 101); (0, 1) sees red, (2, 1) blue. Second ring, from those only:
// (0, 2) sees red and (100, 0, 101): (150, 0, 50.5 -> 51); (1, 2) sees red, (100, 0, 101) and
// blue: (100, 0, 100.67 -> 101); (2, 2) sees (100, 0, 101) and blue: (50, 0, 151).
TEST(FullBleed, GoesRingAfterRingFromTheColouredPixelsOnly) {
    auto image = MakeWordImage(3, 3,
                               {0xFFC80000, kClear, 0x800000C9,  //
                                kClear, kClear, kClear,          //
                                kClear, kClear, kClear});
    FullBleed(*image);
    EXPECT_EQ(WordsOf(*image), (Words{0xFFC80000, 0x00640065, 0x800000C9,  //
                                      0x00C80000, 0x00640065, 0x000000C9,  //
                                      0x00960033, 0x00640065, 0x00320097}));
}

TEST(FullBleed, LeavesAnImageWithoutVisiblePixelsAlone) {
    const Words words = {0x00123456, 0x00ABCDEF, kClear};
    auto image = MakeWordImage(3, 1, words, true);
    FullBleed(*image);
    EXPECT_EQ(WordsOf(*image), words);
}

}  // namespace
