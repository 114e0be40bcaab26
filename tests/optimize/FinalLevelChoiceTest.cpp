// The final level of a large image: the thorough level where slices of the data show it pays
// for its time, the quick one where it saves next to nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "png/optimize/FinalLevelChoice.h"

namespace {

// A random walk with a quarter of its bytes zero, like the rows of a painted texture: the
// near-optimal levels find several per cent more here than the lazy ones.
std::vector<uint8_t> Texture(size_t size) {
    std::vector<uint8_t> data(size);
    uint32_t seed = 1;
    uint8_t value = 0;
    for (uint8_t& byte : data) {
        seed = seed * 1103515245u + 12345u;
        value = static_cast<uint8_t>(value + (seed >> 16) % 5 - 2);
        byte = (seed >> 20) % 4 != 0 ? value : 0;
    }
    return data;
}

struct ChoiceCase {
    const char* name;
    std::vector<uint8_t> data;
    size_t rankedStream;
    int expected;
};

TEST(FinalLevelChoice, ThoroughWhereItPaysQuickWhereItSavesNothing) {
    const FinalLevels levels{.Thorough = 10, .Quick = 9, .SlicesAbove = 1 << 20};
    const ChoiceCase cases[] = {
        // Past SlicesAbove the slices decide, whatever the ranking found.
        {"large texture", Texture(2 << 20), 1, 10},
        {"large and flat", std::vector<uint8_t>(2 << 20, 0), 1 << 20, 9},
        // Up to it the ranking's stream does: under 1/12 of the data is too little.
        {"small, ranked long", std::vector<uint8_t>(1 << 20, 0), (1 << 20) / 12 + 1, 10},
        {"small, ranked short", Texture(1 << 20), (1 << 20) / 12 - 1, 9},
        {"small, not ranked", std::vector<uint8_t>(1 << 20, 0), 0, 10},
    };
    std::vector<uint8_t> scratch;
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseFinalLevel(c.data.data(), c.data.size(), c.rankedStream, levels, scratch),
                  c.expected);
    }
    const std::vector<uint8_t> flat(2 << 20, 0);
    EXPECT_EQ(ChooseFinalLevel(flat.data(), flat.size(), 0, {9, 9, 0}, scratch), 9);
}

}  // namespace
