// The fills as they stood before linear light was added, held by hashes of their results on
// fixed images: the plain fills must keep every bit, whatever is added beside them. A hash
// that changes here means every file the tool writes in that mode changes too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>

#include "filter/FilterAlphaEdges.h"
#include "filter/FilterAlphaEdgesBest.h"
#include "filter/FilterAlphaEdgesMip.h"
#include "platform/TBitmap.h"
#include "support/WordImages.h"

namespace {

using testsupport::MakeWordImage;
using testsupport::Words;
using testsupport::WordsOf;

// A sprite of smooth colours: a disc whose alpha falls off towards its rim, on a clear ground
// of noise, with a few faint specks outside it.
Words DiscSprite(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    Words words(static_cast<size_t>(width) * static_cast<size_t>(height));
    const double cx = width * 0.45;
    const double cy = height * 0.55;
    const double radius = std::min(width, height) * 0.35;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const double d = std::hypot(x - cx, y - cy) / radius;
            uint32_t alpha = d < 0.8 ? 255 : d < 1.0 ? static_cast<uint32_t>((1.0 - d) * 1275) : 0;
            if (alpha == 0 && random() % 97 == 0) {
                alpha = 1 + random() % 40;
            }
            const uint32_t red = static_cast<uint32_t>(x * 255 / width);
            const uint32_t green = static_cast<uint32_t>(y * 255 / height);
            const uint32_t blue = alpha == 0 ? random() & 0xFF : 255 - red / 2;
            words[static_cast<size_t>(y) * width + x] = alpha << 24 | red << 16 | green << 8 | blue;
        }
    }
    return words;
}

// Sparse visible pixels of every alpha among transparent noise.
Words NoiseSprite(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    Words words(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (uint32_t& w : words) {
        const uint32_t pick = random() % 9;
        const uint32_t alpha = pick == 0 ? 255 : pick == 1 ? random() % 256 : 0;
        w = alpha << 24 | (random() & 0x00FFFFFF);
    }
    return words;
}

uint64_t HashOf(const Words& words) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits, over the words' bytes
    for (uint32_t w : words) {
        for (int b = 0; b < 4; ++b) {
            hash = (hash ^ (w >> (8 * b) & 0xFF)) * 1099511628211ull;
        }
    }
    return hash;
}

struct Fixture {
    const char* name;
    int32_t width;
    int32_t height;
    Words (*make)(int32_t, int32_t, uint32_t);
    uint32_t seed;
};

const Fixture kFixtures[] = {
    {"disc_61x47", 61, 47, DiscSprite, 1},
    {"disc_130x90", 130, 90, DiscSprite, 2},
    {"noise_37x29", 37, 29, NoiseSprite, 3},
    {"noise_100x64", 100, 64, NoiseSprite, 4},
};

struct Mode {
    const char* name;
    void (*run)(TBitmap&);
};

const Mode kModes[] = {
    {"ring", [](TBitmap& image) { FilterAlphaEdges(image, 0, true, -1); }},
    {"ring_threshold_fill", [](TBitmap& image) { FilterAlphaEdges(image, 128, true, 0x000000); }},
    {"mip", [](TBitmap& image) { FilterAlphaEdgesMip(image, 0); }},
    {"mip_threshold", [](TBitmap& image) { FilterAlphaEdgesMip(image, 128); }},
    {"best", [](TBitmap& image) { FilterAlphaEdgesBest(image, 0); }},
    {"best_threshold", [](TBitmap& image) { FilterAlphaEdgesBest(image, 128); }},
};

// The hashes of every fixture (rows) in every mode (columns), from the fills before linear
// light was added.
const uint64_t kExpected[std::size(kFixtures)][std::size(kModes)] = {
    {0x1ff39e71d96cb3eaull, 0xb10d217d0a7536bdull, 0xb6442eb77f69d005ull, 0x47ac91182f1b6781ull,
     0xfb0bb109045ead85ull, 0xaeaca77aff6d9d97ull},
    {0x902b955c67bbf550ull, 0xb283f888851d4605ull, 0xed80509a30eb6407ull, 0x52c4256008bb2c23ull,
     0x83849b92d9c028e0ull, 0x77a3896d0dd82720ull},
    {0xcc4e128f7053749eull, 0xd24761634af7a092ull, 0xc8becd10761bdd91ull, 0xe6c102cba70d7537ull,
     0x15e7ba1f1e89fa39ull, 0x4c02a662ae990440ull},
    {0x4946d7ced94b656eull, 0x18cb1ea9854acd82ull, 0x369f19c45485c25aull, 0x3e126ed02cef1177ull,
     0x1203a622964c43bfull, 0x598f5258ac4122b6ull},
};

TEST(StoredFills, KeepEveryBit) {
    for (size_t f = 0; f < std::size(kFixtures); ++f) {
        const Fixture& fixture = kFixtures[f];
        const Words input = fixture.make(fixture.width, fixture.height, fixture.seed);
        for (size_t m = 0; m < std::size(kModes); ++m) {
            auto image = MakeWordImage(fixture.width, fixture.height, input);
            kModes[m].run(*image);
            EXPECT_EQ(HashOf(WordsOf(*image)), kExpected[f][m])
                << fixture.name << " " << kModes[m].name << " 0x" << std::hex
                << HashOf(WordsOf(*image));
        }
    }
}

}  // namespace
