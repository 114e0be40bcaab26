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
    FinalLevels levels;
    int expected;
};

TEST(FinalLevelChoice, ThoroughWhereItPaysQuickWhereItSavesNothing) {
    const ChoiceCase cases[] = {
        {"texture", Texture(2 << 20), {10, 9, 1 << 20}, 10},
        {"flat", std::vector<uint8_t>(2 << 20, 0), {10, 9, 1 << 20}, 9},
        {"flat but small enough to be always thorough",
         std::vector<uint8_t>(1 << 20, 0),
         {10, 9, 1 << 20},
         10},
        {"one level only", std::vector<uint8_t>(2 << 20, 0), {9, 9, 0}, 9},
    };
    std::vector<uint8_t> scratch;
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseFinalLevel(c.data.data(), c.data.size(), c.levels, scratch), c.expected);
    }
}

}  // namespace
