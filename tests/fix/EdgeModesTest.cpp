// The table of edge modes: a row copied for a new mode and left with the old mode's value or
// keyword would make EdgeModeOf or FindEdgeMode answer with another mode's row, and the run
// would silently fix files by the other mode.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/fix/EdgeModes.h"

TEST(EdgeModes, EveryRowIsFoundByItsModeAndByItsKeywordAndHasEverything) {
    std::set<EdgeMode> modes;
    std::set<std::string> keywords;
    for (const EdgeModeEntry& entry : EdgeModeTable()) {
        SCOPED_TRACE(entry.Keyword);
        EXPECT_TRUE(modes.insert(entry.Mode).second) << "two rows for one mode";
        EXPECT_TRUE(keywords.insert(entry.Keyword).second) << "two rows with one keyword";
        EXPECT_EQ(&EdgeModeOf(entry.Mode), &entry);
        EXPECT_EQ(FindEdgeMode(entry.Keyword), &entry);
        EXPECT_NE(entry.Fix, nullptr);
        EXPECT_NE(entry.FixWide, nullptr);
        EXPECT_NE(entry.Memory, nullptr);
        EXPECT_NE(std::string(entry.Name), "");
        EXPECT_NE(std::string(entry.Help), "");
    }
    for (EdgeMode mode : {EdgeMode::Ring, EdgeMode::Mip, EdgeMode::Best}) {
        EXPECT_EQ(modes.count(mode), 1u) << "a mode without a row";
    }
}

TEST(EdgeModes, KeywordsAreMatchedExactly) {
    for (const char* text : {"", "Ring", "ring ", "mi", "bestx"}) {
        EXPECT_EQ(FindEdgeMode(text), nullptr) << text;
    }
}
