// The settings list: line splitting, Name=Value lookup and the storing rule, all on raw bytes.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Exception.h"
#include "platform/TStringList.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

// Checks TStringList as a list of lines, as a Name=Value store and as a file format. LinesOf and
// ListOf convert between the list and a plain vector, so an expectation covers the whole list,
// order included, and not just the line a call touched. Lookup and storing share one matching
// rule: the name is what stands before the first "=", compared without regard to case, and the
// first match wins. The file tests compare raw bytes, because loading and saving must not
// interpret the text.
std::vector<std::string> LinesOf(const TStringList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) {
        lines.push_back(list[i]);
    }
    return lines;
}

// Adds line by line instead of going through SetText, so the tests of Text, lookup and storing do
// not depend on the splitting rules.
TStringList ListOf(const std::vector<std::string>& lines) {
    TStringList list;
    for (const std::string& line : lines) {
        list.Add(line);
    }
    return list;
}

// Copies by the string's length, with no character conversion, so bytes above 0x7F arrive in the
// file as they are.
Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST(StringList, SetTextSplitsAtEveryKindOfLineEnd) {
    using namespace std::string_literals;
    // The text is a std::string because some cases hold a NUL: the s suffix keeps the bytes after
    // it, where a plain literal converted to a string would end there.
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc\r\n", {"a", "b", "c"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then a lone CR: two line ends
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\r\n\r\n", {"a", ""}},
        {"a\n\n\nb", {"a", "", "", "b"}},
        {"a\0b\r\nc"s, {"a"}},  // NUL ends the text
        {"\0abc"s, {}},
        {"x=1\r\ny=2\0\r\nz=3"s, {"x=1", "y=2"}},
    };
    for (const Case& c : cases) {
        TStringList list;
        // SetText replaces the content, so this line must be gone even when the new text is empty
        // and yields no lines.
        list.Add("left over");
        list.SetText(c.text);
        EXPECT_EQ(LinesOf(list), c.lines) << testing::PrintToString(c.text);
    }
}

TEST(StringList, TextEndsEveryLineWithCrLf) {
    // CR LF ends each line rather than separating lines, which is what keeps an empty list apart
    // from a list holding one empty line.
    EXPECT_EQ(ListOf({}).Text(), "");
    EXPECT_EQ(ListOf({""}).Text(), "\r\n");
    EXPECT_EQ(ListOf({"a", "", "b=c"}).Text(), "a\r\n\r\nb=c\r\n");
}

TEST(StringList, LookupTakesTheFirstLineWhoseNameMatches) {
    const TStringList list = ListOf({
        "Comment line",
        "AlphaLimit = 5",
        "alphalimit=7",
        "=empty name",
        "PNGLevel= 3 ",
        "PNGLevel=9",
        "Key=a=b",
        "Trailing=",
    });
    // An index of -1 goes with an empty value, but so does the found line "Trailing=" at index 7;
    // only IndexOfName tells a missing name from an empty value.
    struct Case {
        const char* name;
        int index;
        const char* value;
    };
    const Case cases[] = {
        {"ALPHALIMIT", 2, "7"},  // the space before "=" is part of line 1's name
        {"AlphaLimit ", 1, " 5"},
        {"PNGLevel", 4, " 3 "},  // spaces belong to the value; the duplicate is not read
        {"Key", 6, "a=b"},       // the value starts after the first "="
        {"", 3, "empty name"},
        {"Trailing", 7, ""},
        {"Comment line", -1, ""},  // a line without "=" never matches
        {"Missing", -1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.IndexOfName(c.name), c.index) << c.name;
        EXPECT_EQ(list.Value(c.name), c.value) << c.name;
    }
}

TEST(StringList, StoringKeepsEveryOtherLineInPlace) {
    TStringList list =
        ListOf({"# comment", "colorfillenable=0", "", "Other=1", "COLORFILLENABLE=5"});

    list.SetValue("ColorFillEnable", "1");  // rewritten whole, in the writer's spelling
    EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"# comment", "ColorFillEnable=1", "",
                                                       "Other=1", "COLORFILLENABLE=5"}));

    // An empty value means deletion, so for a name that is not there the list must stay as it is
    // and gain no "AlphaLimit=" line.
    list.SetValue("AlphaLimit", "");  // nothing to delete
    list.SetValue("New", "x y");
    EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"# comment", "ColorFillEnable=1", "",
                                                       "Other=1", "COLORFILLENABLE=5", "New=x y"}));

    // Matches "Other=1" in spite of the lower-case spelling and removes the whole line.
    list.SetValue("other", "");
    list.SetValue("ColorFillEnable", "");  // only the first of the two goes
    EXPECT_EQ(LinesOf(list),
              (std::vector<std::string>{"# comment", "", "COLORFILLENABLE=5", "New=x y"}));
    // With the first match deleted, the later duplicate becomes the one that lookup finds.
    EXPECT_EQ(list.Value("ColorFillEnable"), "5");
}

TEST(StringList, InsertAndDeleteRejectPositionsOutsideTheList) {
    TStringList list = ListOf({"a", "b"});
    // An index equal to the count is valid for Insert and appends; Delete has no such extra
    // position.
    list.Insert(2, "c");
    list.Insert(0, "z");
    EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"z", "a", "b", "c"}));
    list.Delete(3);
    // Three lines are left, so 3 is the last valid position for Insert and 2 the last for Delete.
    EXPECT_THROW(list.Insert(4, "x"), Exception);
    EXPECT_THROW(list.Insert(-1, "x"), Exception);
    EXPECT_THROW(list.Delete(3), Exception);
    EXPECT_THROW(list.Delete(-1), Exception);
    EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"z", "a", "b"}));
}

// The file is bytes: a byte-order mark is part of the first line's name, and bytes that are
// not valid UTF-8 survive a load and save unchanged.
TEST(StringList, FileBytesRoundTripWithoutDecoding) {
    TempDir dir;
    const std::string path = dir / "config.txt";
    // FF and FE never occur in UTF-8, 80 is a continuation byte with no lead, C3 is cut short by
    // "(", and ED A0 80 encodes a surrogate. Decoding and re-encoding would replace or reject
    // them.
    const std::string text =
        "\xEF\xBB\xBFOnTop=1\r\nPNGLevel=3\r\n\xFF\xFE\x80=\xC3(\xED\xA0\x80\r\nAlphaLimit="
        "\xE6\r\n";
    testsupport::WriteFileBytes(path, BytesOf(text));

    TStringList list;
    list.LoadFromFile(path);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.IndexOfName("OnTop"), -1);
    EXPECT_EQ(list.Value("\xEF\xBB\xBFOnTop"), "1");
    EXPECT_EQ(list.Value("PNGLevel"), "3");
    EXPECT_EQ(list.Value("AlphaLimit"), "\xE6");

    list.SetValue("OnTop", "0");  // no matching line: appended, the first line stays
    list.SaveToFile(path);
    EXPECT_EQ(testsupport::ReadFileBytes(path), BytesOf(text + "OnTop=0\r\n"));
}

TEST(StringList, LoadFromFileWithMixedLineEnds) {
    TempDir dir;
    const std::string path = dir / "config.txt";
    // Mixes all three line ends and leaves the last line open; saving writes CR LF after each of
    // the four lines.
    testsupport::WriteFileBytes(path, BytesOf("A=1\rB=2\nC=3\r\nD=4"));
    TStringList list;
    list.LoadFromFile(path);
    EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"A=1", "B=2", "C=3", "D=4"}));
    list.SaveToFile(path);
    EXPECT_EQ(testsupport::ReadFileBytes(path), BytesOf("A=1\r\nB=2\r\nC=3\r\nD=4\r\n"));
}

TEST(StringList, LoadFailureLeavesTheListAlone) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    for (const char* name : {"missing.txt", "fifo.txt", "folder"}) {
        // The old line has to survive the failure, so LoadFromFile may not clear the list before
        // it has the file's content.
        TStringList list = ListOf({"Keep=1"});
        EXPECT_THROW(list.LoadFromFile(dir / name), EStreamError) << name;
        EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"Keep=1"})) << name;
    }
}

TEST(StringList, SaveCreatesAMissingFileAndRefusesAReadOnlyOne) {
    TempDir dir;
    const TStringList list = ListOf({"SubDirectorySerch=0", "PNGLevel=4"});
    list.SaveToFile(dir / "new.txt");
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "new.txt"),
              BytesOf("SubDirectorySerch=0\r\nPNGLevel=4\r\n"));

    const std::string locked = dir / "locked.txt";
    testsupport::WriteFileBytes(locked, BytesOf("Old=1\r\n"));
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    EXPECT_THROW(list.SaveToFile(locked), EStreamError);
    // Comparing the content shows that the refused save did not truncate the file first.
    EXPECT_EQ(testsupport::ReadFileBytes(locked), BytesOf("Old=1\r\n"));
}

}  // namespace
